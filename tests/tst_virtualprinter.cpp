// The window prints over a real serial port to the virtual printer, a separate process.

#include "app/Unit1.h"
#include "app/portbox.h"
#include "app/textbox.h"
#include "controls.h"
#include "defaultjob.h"
#include "print/bytestream.h"
#include "sample/receipt.h"
#include "virtualprinter.h"
#include "waitforjob.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using gui::TextBox;
using gui::TForm1;

namespace {

// One byte at 9600 baud, 8N1, in microseconds.
constexpr int kByteUs = 1042;

// The brightness byte, the start byte and part 1 of `text`: what the printer answers.
QByteArray throughPart1(const std::string& text, int brightness = 4) {
    return QByteArray::fromStdString(print::encodeHeader(brightness) +
                                     print::encodePartBlock({text, false, 1}));
}

} // namespace

class TestVirtualPrinter : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        QVERIFY(dir_.isValid());
        streamFile_ = dir_.filePath(QStringLiteral("stream.bin"));
    }
    void cleanup() {
        printer_.kill();
        printer_.waitForFinished(2000);
    }

    void windowDeliversTheDefaultSample() {
        const QString port = startVirtualPrinter(printer_, streamFile_);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        findControl<gui::PortBox>(form, "ComboBox1")->setEditText(port);
        QTest::mouseClick(findControl<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(form));
        QCOMPARE(findControl<QLabel>(form, "StatusPanel")->text(),
                 QStringLiteral("Чек направлен на печать."));

        // The job ends by taking pending events, which may already have seen the printer leave:
        // waitForFinished() is false for a process that has finished.
        QVERIFY(printer_.state() == QProcess::NotRunning || printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 0);
        QFile stream(streamFile_);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        QCOMPARE(stream.readAll(),
                 QByteArray::fromStdString(print::encodeJob(4, defaultPrintParts())));
        const QString shown = QString::fromUtf8(printer_.readAllStandardOutput());
        QVERIFY2(shown.contains(QStringLiteral("В|   ООО \"ОБРАЗЕЦ\"")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("     СПАСИБО")));
    }

    void silentPrinterMakesEveryWaitRunOut() {
        const QString port =
            startVirtualPrinter(printer_, streamFile_, {QStringLiteral("--silent")});
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        findControl<gui::PortBox>(form, "ComboBox1")->setEditText(port);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(findControl<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(form));
        const qint64 ms = timer.elapsed();
        // The receipt went out; that no part had a reply follows the fixed sentence.
        QVERIFY2(findControl<QLabel>(form, "StatusPanel")->text() ==
                     QStringLiteral("Чек направлен на печать. Принтер "
                                    "не ответил: см. «Журнал обмена»."),
                 qPrintable(findControl<QLabel>(form, "StatusPanel")->text() + " / " +
                            printer_.readAllStandardOutput()));
        // 900 ms of pauses for 6 lines, then three waits of 1000 ms.
        QVERIFY2(ms >= 3900 && ms < 8000, qPrintable(QString::number(ms)));
        QVERIFY(printer_.state() == QProcess::NotRunning || printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 0);
    }

    // Each count in Russian: 1 символ, 2 символа, 5 символов, 14 символов, 21 символ.
    void countsAreSaidInRussian_data() {
        QTest::addColumn<QList<int>>("lengths"); // of the four parts
        QTest::addColumn<QStringList>("said");
        QTest::newRow("1, 2, 5, 14 characters, 32 bytes")
            << QList<int>{1, 2, 5, 14}
            << QStringList{"32 байта", "1 символ ", "2 символа ", "5 символов ", "14 символов "};
        QTest::newRow("21, 22, 111, 121 characters, 285 bytes")
            << QList<int>{21, 22, 111, 121}
            << QStringList{"285 байт ", "21 символ ", "22 символа ", "111 символов ",
                           "121 символ "};
    }
    void countsAreSaidInRussian() {
        QFETCH(QList<int>, lengths);
        QFETCH(QStringList, said);
        const QString port = startVirtualPrinter(printer_, streamFile_);
        TForm1 form;
        form.setPause([](std::chrono::milliseconds) {});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const std::array<TextBox*, 4> memos{
            findControl<gui::TextBox>(form, "Memo1"), findControl<gui::TextBox>(form, "Memo2"),
            findControl<gui::TextBox>(form, "Memo3"), findControl<gui::TextBox>(form, "Memo4")};
        for (std::size_t i = 0; i < memos.size(); ++i)
            memos[i]->setText(std::string(std::size_t(lengths[qsizetype(i)]), 'x'));
        findControl<gui::PortBox>(form, "ComboBox1")->setEditText(port);
        QTest::mouseClick(findControl<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(form));
        QVERIFY(findControl<QLabel>(form, "StatusPanel")
                    ->text()
                    .startsWith(QStringLiteral("Чек направлен на печать.")));
        QVERIFY(printer_.state() == QProcess::NotRunning || printer_.waitForFinished(5000));
        const QString shown = QString::fromUtf8(printer_.readAllStandardOutput());
        for (const QString& count : said)
            QVERIFY2(shown.contains(", " + count), qPrintable(count + " in\n" + shown));
    }

    // A stream cut short is told with its length: "после 1 байта", "после 5 байт".
    void aCutStreamIsToldWithItsLength() {
        const QString port = startVirtualPrinter(printer_, streamFile_);
        QFile line(port);
        QVERIFY(line.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(line.write("\x03", 1), 1);
        line.close(); // the printer reads the close as the end of the job
        QString shown;
        QDeadlineTimer deadline(5000);
        while (!shown.contains(u'\n') && !deadline.hasExpired()) {
            printer_.waitForReadyRead(100);
            shown += QString::fromUtf8(printer_.readAllStandardOutput());
        }
        QVERIFY2(shown.startsWith(QStringLiteral("ОШИБКА: поток оборвался после 1 байта\n")),
                 qPrintable(shown));
    }

    // A value or an option the printer cannot take is refused (status 2) with its usage, never
    // read as 0 or passed over.
    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--delay of two parts") << QStringList{"--delay", "100,200"};
        QTest::newRow("--delay of four parts") << QStringList{"--delay", "1,2,3,4"};
        QTest::newRow("--delay not a number") << QStringList{"--delay", "soon"};
        QTest::newRow("--echo-first below 0") << QStringList{"--echo-first", "-1"};
        QTest::newRow("--reply-bytes missing") << QStringList{"--reply-bytes"};
        QTest::newRow("--noise not a number") << QStringList{"--noise", "5x"};
        QTest::newRow("--slow not a number") << QStringList{"--slow", "soon"};
        QTest::newRow("--count below 0") << QStringList{"--count", "-1"};
        QTest::newRow("--at-open of an odd digit") << QStringList{"--at-open", "6"};
        QTest::newRow("--at-open not hexadecimal") << QStringList{"--at-open", "0g"};
        QTest::newRow("--at-open empty") << QStringList{"--at-open="};
        QTest::newRow("--say without a time") << QStringList{"--say", "login: "};
        QTest::newRow("--say of no text") << QStringList{"--say", "100,"};
        QTest::newRow("--say with \\q, no escape") << QStringList{"--say", "100,\\q"};
        QTest::newRow("--say with \\x4, one digit") << QStringList{"--say", "100,\\x4"};
        QTest::newRow("--answerback ending in \\") << QStringList{"--answerback", "M\\"};
        QTest::newRow("--unpaced=yes, a value for a flag") << QStringList{"--unpaced=yes"};
        QTest::newRow("--delay= of two parts") << QStringList{"--delay=100,200"};
        QTest::newRow("--delay taking the next option") << QStringList{"--delay", "--silent"};
        QTest::newRow("--link missing, last") << QStringList{"--silent", "--link"};
        QTest::newRow("--silent=yes, a value for a flag") << QStringList{"--silent=yes"};
        QTest::newRow("--bogus, unknown") << QStringList{"--bogus"};
        QTest::newRow("-x, unknown") << QStringList{"-x"};
        QTest::newRow("--e, a prefix of --echo and --echo-first") << QStringList{"--e"};
        QTest::newRow("a word after the options") << QStringList{"--hex", "printer"};
        QTest::newRow("a word before --help") << QStringList{"printer", "--help"};
    }
    void refusesWhatItCannotDo() {
        QFETCH(QStringList, args);
        printer_.start(QStringLiteral(VIRTUAL_PRINTER), args);
        QVERIFY(printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 2);
        QVERIFY(printer_.readAllStandardError().contains("--delay"));
    }

    // A value after the name or after "=", and a name cut to a prefix that is its own.
    void takesAValueEitherWay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("joined");
        QTest::newRow("--link PATH") << QStringLiteral("--link") << false;
        QTest::newRow("--link=PATH") << QStringLiteral("--link") << true;
        QTest::newRow("--li PATH") << QStringLiteral("--li") << false;
    }
    void takesAValueEitherWay() {
        QFETCH(QString, option);
        QFETCH(bool, joined);
        const QString link = dir_.filePath(QStringLiteral("printer"));
        QFile::remove(link); // the row before left its link (the printer was killed)
        const QStringList args =
            joined ? QStringList{option + u'=' + link} : QStringList{option, link};
        QCOMPARE(startVirtualPrinter(printer_, streamFile_, args), link);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
    }

    // The line keeps the port's speed: what comes back (a reply, an echo, noise, a text) comes
    // no sooner than what was sent and what is sent back could have crossed at 9600 baud, one
    // byte each 1.042 ms; --unpaced answers at once. Timed from before the port is opened or
    // the bytes are written, so the printer cannot be sooner; `atMostUs` only where it must be
    // far sooner than the line would be (a part of 255 bytes: 270 ms).
    void itsLineKeepsThePortsSpeed_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("sent"); // written once the port is open
        QTest::addColumn<QByteArray>("back"); // what comes back; noise: its length
        QTest::addColumn<int>("atLeastUs");   // before the last byte back
        QTest::addColumn<int>("atMostUs");    // -1: no bound
        QTest::addColumn<bool>("echoAtOpen"); // the port in the system's settings, echo on
        const QByteArray part1 = throughPart1("  OOO \"OBRAZETS\"\r\n"); // 21 bytes
        const QByteArray part255 = throughPart1(std::string(255, 'x'));  // 259 bytes
        QTest::newRow("a reply to part 1, 21 bytes")
            << QStringList{} << part1 << QByteArray("\x06") << (21 + 1) * kByteUs << -1 << false;
        QTest::newRow("--reply-bytes 3 to part 1")
            << QStringList{"--reply-bytes", "3"} << part1 << QByteArray("\x06\x06\x06")
            << (21 + 3) * kByteUs << -1 << false;
        QTest::newRow("--echo of part 1")
            << QStringList{"--echo"} << part1 << part1 << 21 * kByteUs << -1 << false;
        QTest::newRow("--noise 1: 200 bytes, at most the line's 960 a second")
            << QStringList{"--noise", "1"} << part1.left(2) << QByteArray(200, '?') << 200 * kByteUs
            << -1 << false;
        QTest::newRow("--answerback Minicom2.8 to 05")
            << QStringList{"--answerback", "Minicom2.8"} << QByteArray("\x05")
            << QByteArray("Minicom2.8") << (1 + 10) * kByteUs << -1 << false;
        // A greeting at the open was on the line as the port opened: no byte time to wait.
        QTest::newRow("--at-open 06") << QStringList{"--at-open", "06"} << QByteArray()
                                      << QByteArray("\x06") << 0 << -1 << true;
        QTest::newRow("--say 100,\\r\\nlogin: ")
            << QStringList{"--say", "100,\\r\\nlogin: "} << QByteArray()
            << QByteArray("\r\nlogin: ") << 100000 + 9 * kByteUs << -1 << false;
        QTest::newRow("a reply to a part of 255 bytes")
            << QStringList{} << part255 << QByteArray("\x06") << 260 * kByteUs << -1 << false;
        QTest::newRow("--unpaced, a reply to a part of 255 bytes")
            << QStringList{"--unpaced"} << part255 << QByteArray("\x06") << 0 << 259 * kByteUs
            << false;
    }
    void itsLineKeepsThePortsSpeed() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, back);
        QFETCH(int, atLeastUs);
        QFETCH(int, atMostUs);
        QFETCH(bool, echoAtOpen);
        const QString port = startVirtualPrinter(printer_, streamFile_, options);
        QVERIFY(!port.isEmpty());
        using Clock = std::chrono::steady_clock;
        auto from = Clock::now();
        const int fd = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        termios tio{};
        QVERIFY(::tcgetattr(fd, &tio) == 0);
        QCOMPARE(bool(tio.c_lflag & ECHO), echoAtOpen);
        ::cfmakeraw(&tio);
        QVERIFY(::tcsetattr(fd, TCSANOW, &tio) == 0);
        if (!sent.isEmpty()) {
            from = Clock::now();
            QCOMPARE(::write(fd, sent.constData(), std::size_t(sent.size())), sent.size());
        }
        QByteArray got;
        Clock::time_point last{};
        QDeadlineTimer deadline(5000);
        while (got.size() < back.size() && !deadline.hasExpired()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                last = Clock::now();
                got.append(buf, n);
            }
        }
        ::close(fd);
        if (options.contains(QStringLiteral("--noise")))
            QVERIFY2(got.size() >= back.size(), qPrintable(QString::number(got.size())));
        else
            QCOMPARE(got.left(back.size()), back);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(last - from).count();
        QVERIFY2(us >= atLeastUs, qPrintable(QStringLiteral("%1 us").arg(us)));
        if (atMostUs >= 0)
            QVERIFY2(us <= atMostUs, qPrintable(QStringLiteral("%1 us").arg(us)));
    }

    void linkNeverReplacesAFile() {
        // A path mistyped for --link names a file of the operator's: it stays as it was.
        const QString path = dir_.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        printer_.start(QStringLiteral(VIRTUAL_PRINTER), {QStringLiteral("--link"), path});
        QVERIFY(printer_.waitForFinished(5000));
        QCOMPARE(printer_.exitCode(), 1);
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

  private:
    QTemporaryDir dir_;
    QString streamFile_;
    QProcess printer_;
};

QTEST_MAIN(TestVirtualPrinter)
#include "tst_virtualprinter.moc"
