// The virtual printer's behaviour without its port (tools/printermodel.h): the program's bytes
// fed at given times, the printer's options read from its command line, and what comes back
// with the time it reaches the program, at 9600 baud. Its port is tst_virtualprinter's.

#include "print/bytestream.h"
#include "tools/printermodel.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

using tools::Clock;

namespace {

// One byte at 9600 baud, 8N1, in microseconds.
constexpr int kByteUs = 1042;
constexpr int kMs = 1000;

// What the program does, so many microseconds after it first opened the port: writes bytes,
// or closes the port. A write after a close opens it again.
struct Step {
    int us = 0;
    QByteArray bytes;
    bool closes = false;
};

Step writes(int us, const std::string& bytes) {
    return {us, QByteArray::fromStdString(bytes), false};
}

Step closesAt(int us) {
    return {us, {}, true};
}

// A short job: its part 1 ends with its 6th byte, part 2 with its 9th, part 3 with its 11th;
// 14 bytes in all.
const print::PrintParts kParts{{{"AB", true, 1}, {"C", false, 1}, {"", false, 0}, {"D", false, 1}}};
const std::string kJob = print::encodeJob(4, kParts);
const std::string kPart1 = kJob.substr(0, 6);

// The receipt of kJob as the printer shows it, numbered `n`.
QString jobShown(int n) {
    const QString number = QString::number(n);
    return "===== чек " + number +
           ", яркость 4, 14 байт =====\n"
           "--- 1 часть, шрифт высокий, 2 символа ---\n"
           "В| AB\n"
           "--- 2 часть, шрифт обычный, 1 символ ---\n"
           " | C\n"
           "--- 3 часть, шрифт обычный, 0 символов ---\n"
           "--- 4 часть, шрифт обычный, 1 символ ---\n"
           " | D\n"
           "===== конец чека " +
           number + " =====\n";
}

// `bytes` reaching the program one a byte time, the first `us` after the open: "7294 06".
QStringList paced(int us, const QByteArray& bytes) {
    QStringList back;
    for (const char c : bytes) {
        back << QStringLiteral("%1 %2").arg(us).arg(quint8(c), 2, 16, QChar(u'0')).toUpper();
        us += kByteUs;
    }
    return back;
}
QStringList paced(int us, const char* bytes) {
    return paced(us, QByteArray(bytes));
}

struct Run {
    QStringList back; // each byte as it reaches the program, as paced() writes it
    QStringList shown;
    QByteArrayList streams; // each told item's bytes: a receipt's, or none
    bool badStream = false;
    bool finished = false;
};

// The printer on `args` as its program runs it (tools/virtual_printer.cpp), on a clock of the
// test's: the port opened at 0, each step at its time, each moment something is due looked at
// then, and the time carried on past a pause the printer takes (--slow). The program turns its
// echo off `settingsUs` after the open (-1: never). Until nothing is due, or 10 s have passed.
Run run(const QStringList& args, const QList<Step>& steps, int settingsUs = -1) {
    std::vector<std::string> words{"chekprint-virtual-printer"};
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& word : words)
        argv.push_back(word.data());
    tools::Options options;
    if (tools::parseOptions(int(argv.size()), argv.data(), options) != tools::Parsed::Run)
        qFatal("the printer refuses %s", qPrintable(args.join(u' ')));
    tools::PrinterModel printer(options);
    // Far from the clock's epoch, as the system's is.
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    const auto at = [t0](int us) { return t0 + std::chrono::microseconds(us); };
    const auto us = [t0](Clock::time_point t) {
        return int(std::chrono::duration_cast<std::chrono::microseconds>(t - t0).count());
    };
    Run r;
    bool open = true;
    printer.opened(t0);
    qsizetype step = 0;
    for (Clock::time_point t = t0; t <= t0 + std::chrono::seconds(10);) {
        if (printer.awaitsSettings())
            printer.settingsSeen(settingsUs >= 0 && t >= at(settingsUs), t);
        bool closed = false;
        for (; step < steps.size() && at(steps[step].us) <= t; ++step) {
            closed = steps[step].closes;
            if (closed) {
                printer.closed(t);
                open = false;
                continue;
            }
            if (!open)
                printer.opened(t);
            open = true;
            printer.arrived(steps[step].bytes.toStdString(), t);
        }
        if (!closed)
            printer.advance(t);
        for (const auto& told : printer.told()) {
            r.shown << QString::fromStdString(told.text);
            r.streams << QByteArray::fromStdString(told.stream);
        }
        t = std::max(t, printer.busyUntil());
        for (const char c : printer.toSend(t))
            r.back << paced(us(t), QByteArray(1, c));
        auto next = printer.next();
        if (step < steps.size())
            next = std::min(next, at(steps[step].us));
        if (printer.awaitsSettings() && settingsUs >= 0)
            next = std::min(next, std::max(t, at(settingsUs)));
        if (next == Clock::time_point::max())
            break;
        t = std::max(next, t);
    }
    r.badStream = printer.sawABadStream();
    r.finished = printer.finished();
    return r;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestPrinterModel : public QObject {
    Q_OBJECT
  private slots:
    // What reaches the program, and when: each reply no sooner than its part has crossed the
    // line and its own bytes after it; a byte written while those before it cross reaches the
    // printer after them; what the printer sends shares one line.
    void whatComesBackAndWhen_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("settingsUs"); // the program's echo off; -1: never
        QTest::addColumn<QStringList>("back");
        const QList<Step> job{writes(0, kJob)};
        constexpr int b = kByteUs;
        QTest::newRow("a reply after each of parts 1 to 3")
            << QStringList{} << job << -1
            << paced(7 * b, "\x06") + paced(10 * b, "\x06") + paced(12 * b, "\x06");
        QTest::newRow("--silent: none") << QStringList{"--silent"} << job << -1 << QStringList{};
        QTest::newRow("--answer 2: after part 2 alone")
            << QStringList{"--answer", "2"} << job << -1 << paced(10 * b, "\x06");
        QTest::newRow("--delay 100: each reply 100 ms after its part")
            << QStringList{"--delay", "100"} << job << -1
            << paced(7 * b + 100 * kMs, "\x06") + paced(10 * b + 100 * kMs, "\x06") +
                   paced(12 * b + 100 * kMs, "\x06");
        QTest::newRow("--delay 30,0,0: the later replies wait for part 1's")
            << QStringList{"--delay", "30,0,0"} << job << -1
            << paced(7 * b + 30 * kMs, "\x06\x06\x06");
        QTest::newRow("--delay 100, the port closed at 50 ms: the reply is lost")
            << QStringList{"--delay", "100"} << QList<Step>{writes(0, kPart1), closesAt(50 * kMs)}
            << -1 << QStringList{};
        QTest::newRow("--reply-bytes 2: two bytes after each part")
            << QStringList{"--reply-bytes", "2"} << job << -1
            << paced(7 * b, "\x06\x06") + paced(10 * b, "\x06\x06") + paced(12 * b, "\x06\x06");
        QTest::newRow("--slow 50: the reply 50 ms after its part")
            << QStringList{"--slow", "50"} << QList<Step>{writes(0, kPart1)} << -1
            << paced(7 * b + 50 * kMs, "\x06");
        QTest::newRow("--echo: every byte back as it came, no reply")
            << QStringList{"--echo"} << job << -1 << paced(b, QByteArray::fromStdString(kJob));
        QTest::newRow("--echo --answer 1: the reply takes the line from the echo")
            << QStringList{"--echo", "--answer", "1"} << QList<Step>{writes(0, kPart1 + "C")} << -1
            << paced(b, QByteArray::fromStdString(kPart1)) + paced(7 * b, "\x06"
                                                                          "C");
        QTest::newRow("--echo-first 2: the first two bytes back")
            << QStringList{"--echo-first", "2"} << job << -1
            << paced(b, QByteArray::fromStdString(kJob.substr(0, 2)));
        QTest::newRow("--echo, bytes written at 0, 1 ms and 10 ms: each after those before it")
            << QStringList{"--echo"}
            << QList<Step>{writes(0, "ab"), writes(1 * kMs, "c"), writes(10 * kMs, "d")} << -1
            << paced(b, "abc") + paced(10 * kMs + b, "d");
        QTest::newRow("--unpaced: every reply at once")
            << QStringList{"--unpaced"} << job << -1
            << paced(0, "\x06") + paced(0, "\x06") + paced(0, "\x06");
        QTest::newRow("a damaged stream: no reply until the port is closed, then the next job's")
            << QStringList{}
            << QList<Step>{writes(0, "\x03\x04\x05" + kJob.substr(3)), closesAt(50 * kMs),
                           writes(100 * kMs, kPart1)}
            << -1 << paced(100 * kMs + 7 * b, "\x06");
        QTest::newRow("--say 100,\\r\\nlogin: ")
            << QStringList{"--say", "100,\\r\\nlogin: "} << QList<Step>{} << -1
            << paced(100 * kMs + b, "\r\nlogin: ");
        QTest::newRow("--answerback OK, to 05 and to 05 05")
            << QStringList{"--answerback", "OK"}
            << QList<Step>{writes(0, "\x05"), writes(10 * kMs, "\x05\x05")} << -1
            << paced(2 * b, "OK") + paced(10 * kMs + 2 * b, "OKOK");
        QTest::newRow("--at-open 06, the echo off at 5 ms: then")
            << QStringList{"--at-open", "06"} << QList<Step>{} << 5 * kMs << paced(5 * kMs, "\x06");
        QTest::newRow("--at-open 06, the echo never off: at 200 ms")
            << QStringList{"--at-open", "06"} << QList<Step>{} << -1 << paced(200 * kMs, "\x06");
    }
    void whatComesBackAndWhen() {
        QFETCH(QStringList, options);
        QFETCH(QList<Step>, steps);
        QFETCH(int, settingsUs);
        QFETCH(QStringList, back);
        QCOMPARE(run(options, steps, settingsUs).back, back);
    }

    // What the printer shows, the bytes it keeps of each receipt (--stream, none for a fault),
    // whether its exit says a stream was wrong, and whether all receipts asked for have come.
    void whatItShows_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArrayList>("streams");
        QTest::addColumn<bool>("badStream");
        QTest::addColumn<bool>("finished");
        const QByteArray job = QByteArray::fromStdString(kJob);
        QTest::newRow("a job") << QStringList{} << QList<Step>{writes(0, kJob)}
                               << QStringList{jobShown(1)} << QByteArrayList{job} << false << false;
        QTest::newRow("--count 2, two jobs, the port closed between them")
            << QStringList{"--count", "2"}
            << QList<Step>{writes(0, kJob), closesAt(50 * kMs), writes(100 * kMs, kJob)}
            << QStringList{jobShown(1), jobShown(2)} << QByteArrayList{job, job} << false << true;
        QTest::newRow("--hex: the receipt with its bytes")
            << QStringList{"--hex"} << QList<Step>{writes(0, kJob)}
            << QStringList{jobShown(1) + "0000  03 04 AA 02 41 42 00 01 43 00 00 00 01 44\n"}
            << QByteArrayList{job} << false << false;
        QTest::newRow("00 05: no start byte, nothing read after it, the next job read")
            << QStringList{}
            << QList<Step>{writes(0, std::string("\x00\x05", 2) + kJob), closesAt(50 * kMs),
                           writes(100 * kMs, kJob)}
            << QStringList{"ОШИБКА: неверный поток: байт 1: ожидался 0x04, пришёл 0x05\n"
                           "0000  00 05\n",
                           jobShown(1)}
            << QByteArrayList{{}, job} << true << false;
        QTest::newRow("03 04 AA, the port closed: cut short after 3 bytes")
            << QStringList{} << QList<Step>{writes(0, kJob.substr(0, 3)), closesAt(50 * kMs)}
            << QStringList{"ОШИБКА: поток оборвался после 3 байт\n0000  03 04 AA\n"}
            << QByteArrayList{{}} << true << false;
    }
    void whatItShows() {
        QFETCH(QStringList, options);
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, shown);
        QFETCH(QByteArrayList, streams);
        QFETCH(bool, badStream);
        QFETCH(bool, finished);
        const Run r = run(options, steps);
        QCOMPARE(r.shown, shown);
        QCOMPARE(r.streams, streams);
        QCOMPARE(r.badStream, badStream);
        QCOMPARE(r.finished, finished);
    }
};

QTEST_APPLESS_MAIN(TestPrinterModel)
#include "tst_printermodel.moc"
