// The exchange log as the window and the command line keep it: its lines against the job's
// events, and the verdict of each kind of line with the words scripts look for.

#include "defaultjob.h"
#include "fakelink.h"

#include "services/exchangelog.h"
#include "services/messages.h"

#include "chekversion.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

using services::ExchangeLog;
using services::LinkVerdict;

namespace {

print::PrintRequest defaultRequest() {
    return {"COM1", 4, defaultPrintParts()};
}

// One job over `link` written down as the window does it.
ExchangeLog logOf(FakeLink& link, const print::PrintRequest& request = defaultRequest()) {
    ExchangeLog log(QString::fromStdString(request.portName),
                    QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56)));
    const print::JobObserver observer{[&](const print::JobEvent& e) { log.add(e); }, link.clock()};
    const auto outcome = print::runPrintJob(link, link.pause(), request, {}, observer);
    log.finish(outcome, texts::printStatus(outcome));
    return log;
}

const QStringList kWords{QStringLiteral("в порядке"), QStringLiteral("не ответил"),
                         QStringLiteral("с опозданием"), QStringLiteral("эхо")};

// What came, and when: ms since the open, the bytes.
using Arrivals = QList<std::pair<double, QByteArray>>;

// Each part's reply in one letter: I in time, L late, - none.
QString states(const LinkVerdict& v) {
    QString said;
    for (const auto& part : v.parts)
        said += part.state == LinkVerdict::Reply::State::InTime ? u'I'
                : part.state == LinkVerdict::Reply::State::Late ? u'L'
                                                                : u'-';
    return said;
}

#ifndef _WIN32
// "sane", "-ixon -echoctl", "raw", "raw -echoctl": a terminal line's settings as stty names them.
services::LineSettings settingsOf(const QString& stty) {
    services::LineSettings line;
    for (const QString& word : stty.split(u' ', Qt::SkipEmptyParts)) {
        if (word == QStringLiteral("raw"))
            line = {false, line.echoctl, false, false, false};
        else if (word == QStringLiteral("-echoctl"))
            line.echoctl = false;
        else if (word == QStringLiteral("-icrnl"))
            line.icrnl = false;
        else if (word == QStringLiteral("-ixon"))
            line.ixon = false;
        else if (word == QStringLiteral("-onlcr"))
            line.onlcr = false;
    }
    return line;
}

// Canonical with each usual setting on or off, raw with and without ^X for control bytes.
QList<services::LineSettings> settingsTried() {
    QList<services::LineSettings> tried;
    for (unsigned off = 0; off < 16; ++off)
        tried.append({true, !(off & 1U), !(off & 2U), !(off & 4U), !(off & 8U)});
    tried.append(settingsOf(QStringLiteral("raw")));
    tried.append(settingsOf(QStringLiteral("raw -echoctl")));
    return tried;
}

// A fresh pseudo-terminal's line with echo on and the settings given, as a terminal program or
// a login has it: a byte written at its master, and what the line sends back read there.
class TerminalLine {
  public:
    TerminalLine() = default;
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;
    ~TerminalLine() {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    bool open(const services::LineSettings& line) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return false;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY); // as it comes: canonical
        termios t{};
        if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0)
            return false;
        const auto set = [](auto& flags, auto flag, bool on) {
            flags = on ? (flags | flag) : (flags & ~flag);
        };
        if (!line.canonical)
            ::cfmakeraw(&t);
        t.c_lflag |= ECHO;
        set(t.c_lflag, ECHOCTL, line.echoctl);
        set(t.c_iflag, ICRNL, line.icrnl);
        set(t.c_iflag, IXON, line.ixon);
        set(t.c_oflag, ONLCR, line.onlcr);
        return ::tcsetattr(slave_, TCSANOW, &t) == 0;
    }
    // `byte` written, and its echo read back: `count` bytes, or what came in 2 s.
    QByteArray send(char byte, qsizetype count) {
        QByteArray got;
        if (::write(master_, &byte, 1) != 1)
            return got;
        QDeadlineTimer deadline(2000);
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd p{master_, POLLIN, 0};
            char buf[256];
            if (::poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        return got;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

// What a terminal line with `line`'s settings sends back of `sent`, by the byte it echoes.
QList<QByteArray> terminalEcho(const QByteArray& sent, const services::LineSettings& line) {
    TerminalLine terminal;
    if (!terminal.open(line))
        return {};
    const std::vector<services::EchoByte> expected = services::cookedEcho(sent.toStdString(), line);
    QList<qsizetype> counts(sent.size(), 0);
    for (const auto& e : expected)
        ++counts[qsizetype(e.from)];
    QList<QByteArray> back;
    for (qsizetype i = 0; i < sent.size(); ++i)
        back.append(terminal.send(sent[i], counts[i]));
    return back;
}
#endif

} // namespace
Q_DECLARE_METATYPE(Arrivals)

class TestExchangeLog : public QObject {
    Q_OBJECT
  private slots:
    // Every byte in order in the "→" lines, each step with its time since the open, and the
    // verdict last; the default sample's log is under 2 KB.
    void logOfTheDefaultSample() {
        FakeLink link;
        link.replyAfter = std::chrono::milliseconds(153);
        link.answers = {true, false, true};
        const ExchangeLog log = logOf(link);
        QStringList lines = log.text().split(u'\n');
        QCOMPARE(lines.takeLast(), QString()); // each line ends with a line break
#ifdef _WIN32
        const QString device = QStringLiteral("\\\\.\\COM1");
#else
        const QString device = QStringLiteral("/dev/ttyS0");
#endif
        QCOMPARE(lines.takeFirst(), "Журнал обмена с принтером: порт COM1 (" + device +
                                        "), 2024-05-01 12:34:56, chekprint " CHEK_VERSION);
        QVERIFY(lines.takeFirst().startsWith(QStringLiteral("→ байты к принтеру, ← байты")));
#ifndef _WIN32
        // A stable name is a link: the heading names the device it leads to.
        QTemporaryDir dir;
        QVERIFY(QFile(dir.filePath(QStringLiteral("ttyUSB0"))).open(QIODevice::WriteOnly));
        const QString byId = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("ttyUSB0")), byId));
        const QString heading = ExchangeLog(byId, QDateTime::currentDateTime()).text();
        QVERIFY2(heading.startsWith(QStringLiteral("Журнал обмена с принтером: порт %1 (%2), ")
                                        .arg(byId, QFileInfo(dir.path()).canonicalFilePath() +
                                                       QStringLiteral("/ttyUSB0"))),
                 qPrintable(heading));
#endif
        const auto hex = [](const std::string& bytes) {
            return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' ').toUpper());
        };
        const auto& parts = defaultPrintParts();
        const QString verdict = QStringLiteral(
            "Принтер ответил на 1 и 3 части, но не ответил на 2 часть за 1 с: связь есть, "
            "проверьте бумагу, разъёмы кабеля и помехи на линии.");
        QCOMPARE(lines,
                 (QStringList{
                     "+0.000 · порт открыт: 9600 бод, 8N1",
                     "+0.000 → 03 04 AA 11 20 20 8E 8E 8E 20 22 8E 81 90 80 87 85 96 22 0D 0A",
                     "+0.000 · пауза 150 мс после 1 части: 1 строка",
                     "+0.303 · 1 часть: ожидание взяло байт, пришедший через 153 мс",
                     "+0.303 ← 06",
                     "+0.303 → " + hex(print::encodePartBlock(parts[1])),
                     "+0.303 · пауза 600 мс после 2 части: 4 строки",
                     "+1.903 · 2 часть: нет ответа за 1000 мс",
                     "+1.903 → " + hex(print::encodePartBlock(parts[2])),
                     "+1.903 · пауза 150 мс после 3 части: 1 строка",
                     "+2.206 · 3 часть: ожидание взяло байт, пришедший через 153 мс",
                     "+2.206 ← 06",
                     "+2.206 → " + hex(print::encodePartBlock(parts[3])),
                     "+2.206 · линия приняла конец 4 части за 0 мс",
                     "+2.206 · порт закрыт",
                     verdict,
                 }));
        QVERIFY(log.text().toUtf8().size() < 2048);
    }

    // What the line did, and what the log's last line and the status panel make of it.
    void verdictOfEachKindOfLine_data() {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("echoes");
        QTest::addColumn<int>("failWriteAfter");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("word"); // the one of kWords the verdict holds; empty: none
        QTest::addColumn<QString>("shortForm");
        using Kind = LinkVerdict::Kind;
        const QList<bool> all{true, true, true};
        QTest::newRow("every part answered")
            << all << false << -1 << true << int(Kind::Answered) << "в порядке"
            << "";
        QTest::newRow("a silent printer")
            << QList<bool>{} << false << -1 << true << int(Kind::NoReply) << "не ответил"
            << "Принтер не ответил: см. «Журнал обмена».";
        QTest::newRow("part 2 unanswered") << QList<bool>{true, false, true} << false << -1 << true
                                           << int(Kind::SomeReplies) << "не ответил"
                                           << "Принтер не ответил на 2 часть: см. «Журнал обмена».";
        QTest::newRow("parts 1 and 3 unanswered")
            << QList<bool>{false, true, false} << false << -1 << true << int(Kind::SomeReplies)
            << "не ответил"
            << "Принтер не ответил на 1 и 3 части: см. «Журнал обмена».";
        QTest::newRow("a loopback plug")
            << QList<bool>{} << true << -1 << true << int(Kind::Echo) << "эхо"
            << "Вместо ответов пришло эхо: см. «Журнал обмена».";
        QTest::newRow("the line lost in part 2")
            << all << false << 30 << true << int(Kind::Failed) << ""
            << "";
        QTest::newRow("a port that does not open")
            << all << false << -1 << false << int(Kind::Failed) << ""
            << "";
    }
    void verdictOfEachKindOfLine() {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, echoes);
        QFETCH(int, failWriteAfter);
        QFETCH(bool, opens);
        QFETCH(int, kind);
        QFETCH(QString, word);
        QFETCH(QString, shortForm);
        FakeLink link;
        link.answers = answers;
        link.echoes = echoes;
        link.failWriteAfter = failWriteAfter;
        link.opens = opens;
        const ExchangeLog log = logOf(link);
        QCOMPARE(int(log.verdict().kind), kind);
        const QString last = log.text().section(u'\n', -2, -2);
        for (const QString& w : kWords)
            QVERIFY2(last.contains(w) == (w == word), qPrintable(last));
        QCOMPARE(texts::verdictShort(log.verdict()), shortForm);
        if (kind == int(LinkVerdict::Kind::Failed)) { // what the status says
            QVERIFY2(last.startsWith(opens ? "Сбой передачи" : "Невозможно подключить"),
                     qPrintable(last));
        }
        QVERIFY(log.text().toUtf8().size() < 4096); // with a whole echo too
    }

    // Which part a byte answers follows from when it came: never a part whose block could not
    // yet have reached the far end at 9600 baud; a reply after its part's wait gave up (or
    // would have) is late; bytes that come together are one answer, and more bytes of it are
    // extra. An echo is the stream coming back as it goes out, as sent or as a terminal line
    // changes it, and no byte of it is a reply; a prompt or a terminal's answer is none either.
    // The job's waits take the same bytes as before, one a wait. Each row is a peer's timeline
    // as it reaches the port, the job's pauses being 150, 600 and 150 ms, the line taking 300 ms
    // for the end of part 4, and the blocks of parts 1 to 3 (21, 74 and 20 bytes) reaching the
    // far end 21, 73 and 20 ms after they begin.
    void repliesAreJudgedByWhenTheyCame_data() {
        QTest::addColumn<Arrivals>("arrive");
        QTest::addColumn<QString>("echo"); // "as sent", a terminal line's settings, or none
        QTest::addColumn<int>("brightness");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("states");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QStringList>("words");
        using Kind = LinkVerdict::Kind;
        const auto row = [](const char* name, const Arrivals& arrive, const QString& echo,
                            Kind kind, const QString& states, int extra, const QStringList& words,
                            int brightness = 4) {
            QTest::newRow(name) << arrive << echo << brightness << int(kind) << states << extra
                                << words;
        };
        const QByteArray ack("\x06");
        row("replies during the pauses", {{30, ack}, {240, ack}, {780, ack}}, "", Kind::Answered,
            "III", 0, {"в порядке"});
        row("a reply 1.5 s after each block, read one block at a time", {{1500, ack}, {3000, ack}},
            "", Kind::Late, "LL-", 0, {"с опозданием", "не ответил"});
        row("a reply 1.05 s into each wait", {{1200, ack}, {2800, ack}, {2950, ack}}, "",
            Kind::Late, "LLL", 0, {"с опозданием"});
        row("a reply 1.2 s after each block, read while blocks go on",
            {{1200, ack}, {2350, ack}, {2950, ack}}, "", Kind::Late, "LI-", 0,
            {"с опозданием", "не ответил"});
        // Part 2 came 74 bytes long at 9600 baud: a reply before its last byte can have crossed
        // the line answers part 1, late.
        row("part 1 alone answered 1.13 s after it reached the far end", {{1151, ack}}, "",
            Kind::Late, "L--", 0, {"с опозданием", "не ответил"});
        row("part 1 alone answered 1.20 s after it reached the far end", {{1221, ack}}, "",
            Kind::Late, "L--", 0, {"с опозданием", "не ответил"});
        // Three bytes at once are one answer: to the part they came after.
        row("part 1 after 3 s, the others behind it", {{3000, ack + ack + ack}}, "",
            Kind::SomeReplies, "--I", 2, {"не ответил"});
        row("part 1 after 3 s, the others 20 ms apart behind it",
            {{3000, ack}, {3020, ack}, {3040, ack}}, "", Kind::Late, "LLI", 0, {"с опозданием"});
        row("three bytes after part 1, none after the others", {{30, ack + ack + ack}}, "",
            Kind::SomeReplies, "I--", 2, {"не ответил"});
        row("parts 1 and 3 answered at once, part 2 not", {{30, ack}, {1790, ack}}, "",
            Kind::SomeReplies, "I-I", 0, {"не ответил"});
        row("part 2 alone answered at once", {{1240, ack}}, "", Kind::SomeReplies, "-I-", 0,
            {"не ответил"});
        row("two bytes a reply", {{30, ack + ack}, {240, ack + ack}, {780, ack + ack}}, "",
            Kind::Extra, "III", 3, {});
        row("two bytes a reply to parts 2 and 3 at once, none to part 1",
            {{1240, ack + ack}, {1790, ack + ack}}, "", Kind::SomeReplies, "-II", 2,
            {"не ответил"});
        // However many parts it would credit, a late reply made of an answer that came at once
        // after the next part is the wrong reading.
        row("two bytes a reply to parts 2 and 3 at once, none to part 1, a byte after part 4",
            {{1240, ack + ack}, {1790, ack + ack}, {2100, ack}}, "", Kind::SomeReplies, "-II", 3,
            {"не ответил"});
        row("two bytes a byte apart a reply to parts 2 and 3, 100 ms after each, none to part 1",
            {{1323, ack}, {1324.04, ack}, {1870, ack}, {1871.04, ack}}, "", Kind::SomeReplies,
            "-II", 2, {"не ответил"});
        row("a reply equal to the brightness code after part 1", {{30, ack}}, "", Kind::SomeReplies,
            "I--", 0, {"не ответил"}, 7);
        Arrivals noise;
        for (int ms = 25; ms < 3000; ms += 50)
            noise.append({ms, QByteArray(1, char(ms * 37))});
        row("noise every 50 ms", noise, "", Kind::Extra, "III", 21, {});
        // Bytes at the line's speed from the open to the close (1.2 s), and a reply after each
        // part among them.
        Arrivals stream;
        std::uint32_t seed = 0x2545F491U;
        int streamed = 0;
        for (int i = 0; i * 1.042 < 1199; ++i, ++streamed) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            stream.append({i * 1.042 + 0.5, QByteArray(1, char(seed))});
        }
        stream << Arrivals{{30, ack}, {240, ack}, {780, ack}};
        row("noise at the line's speed beside a printer that answers each part", stream, "",
            Kind::Extra, "III", streamed, {});
        row("the first byte echoed, nothing more", {{0, QByteArray("\x03")}}, "", Kind::Echo, "---",
            0, {"эхо"});
        row("a whole echo with a reply to each part", {{30, ack}, {240, ack}, {780, ack}},
            "as sent", Kind::Echo, "III", 0, {"эхо"});
#ifndef _WIN32
        // A terminal line's echo under each of its usual settings: ^Q (part 1's length) and CR
        // come back as ^Q, CR LF or CR, never as replies.
        for (const char* line :
             {"", "-ixon", "-echoctl", "-icrnl", "-onlcr", "-ixon -echoctl -icrnl", "raw"}) {
            row(qPrintable(QStringLiteral("a terminal line's echo, stty %1").arg(line)), {},
                QString::fromLatin1(line).isEmpty() ? "sane" : line, Kind::Echo, "---", 0, {"эхо"});
        }
        row("a terminal line's echo, stty raw -echoctl", {}, "raw -echoctl", Kind::Echo, "---", 0,
            {"эхо"});
#endif
        // A getty started anew during the job writes its banner and prompt.
        row("a login prompt during the job, no echo",
            {{1200, "\r\n"}, {1203, "Debian GNU/Linux 13 counter ttyS0\r\n\r\ncounter login: "}},
            "", Kind::Terminal, "---", 0, {});
        // Minicom answers ENQ (a part 5 characters long) with its answerback.
        row("a terminal program's answerback", {{2, "Minicom2.8"}}, "", Kind::Terminal, "---", 0,
            {});
        // The same at the line's speed, read by a port that woke late twice.
        row("a terminal program's answerback, read in three goes",
            {{2, "Min"}, {5.2, "icom"}, {9.6, "2.8"}}, "", Kind::Terminal, "---", 0, {});
    }
    void repliesAreJudgedByWhenTheyCame() {
        QFETCH(Arrivals, arrive);
        QFETCH(QString, echo);
        QFETCH(int, brightness);
        QFETCH(int, kind);
        QFETCH(QString, states);
        QFETCH(int, extra);
        QFETCH(QStringList, words);
        FakeLink link;
        link.answers = {};
        link.arrive = arrive;
        link.echoes = echo == QStringLiteral("as sent");
        auto request = defaultRequest();
        request.brightness = brightness;
#ifndef _WIN32
        if (!echo.isEmpty() && !link.echoes) {
            const QByteArray stream =
                QByteArray::fromStdString(print::encodeJob(brightness, request.parts));
            link.echoOf = terminalEcho(stream, settingsOf(echo));
            QVERIFY(!link.echoOf.isEmpty());
        }
#endif
        link.drainTakes = std::chrono::milliseconds(300);
        const ExchangeLog log = logOf(link, request);
        const LinkVerdict& v = log.verdict();
        const QString last = log.text().section(u'\n', -2, -2);
        QCOMPARE(::states(v), states);
        QCOMPARE(v.extraBytes(), extra);
        QVERIFY2(int(v.kind) == kind, qPrintable(last));
        for (const QString& w : kWords)
            QVERIFY2(last.contains(w) == words.contains(w), qPrintable(w + ": " + last));
        // Where no part had a reply, the verdict says of none that the printer answered it, nor
        // the status panel that replies came.
        if (states == QStringLiteral("---")) {
            QVERIFY2(!last.contains(QRegularExpression(QStringLiteral("(?<!не )ответил на"))),
                     qPrintable(last));
            QVERIFY2(!texts::verdictShort(v).contains(QStringLiteral("Вместе с ответами")),
                     qPrintable(texts::verdictShort(v)));
        }
        if (!echo.isEmpty())
            QVERIFY2(v.echo.whole(), qPrintable(last));
        // Every byte in a "←" line, at the time it came.
        int told = 0;
        for (const QString& line : log.text().split(u'\n')) {
            if (line.section(u' ', 1, 1) == QStringLiteral("←"))
                told += int(line.section(u' ', 2).split(u' ').size());
        }
        int sent = 0; // as far as the job went: the port closes on what comes later
        for (const auto& [ms, bytes] : arrive) {
            if (std::chrono::microseconds(std::llround(ms * 1000)) <= log.exchange().last)
                sent += int(bytes.size());
        }
        if (link.echoes)
            sent += int(link.written.size());
        for (const QByteArray& back : link.echoOf)
            sent += int(back.size());
        QCOMPARE(told, sent);
    }

    // Noise at the line's speed, or slower, beside a printer that answers each part in time:
    // chance matches with the stream make no echo, whatever the noise (ten draws of it, with a
    // long part 2).
    void noiseBesideAPrinterIsNoEcho_data() {
        QTest::addColumn<double>("every"); // ms between two bytes
        QTest::newRow("960 bytes a second") << 1.042;
        QTest::newRow("300 bytes a second") << 3.333;
    }
    void noiseBesideAPrinterIsNoEcho() {
        QFETCH(double, every);
        auto request = defaultRequest();
        request.parts[1].text =
            request.parts[1].text + request.parts[1].text + request.parts[1].text;
        request.parts[1].lineCount *= 3;
        for (std::uint32_t draw = 1; draw <= 10; ++draw) {
            FakeLink link;
            std::uint32_t seed = 0x9E3779B9U * draw;
            for (double ms = 0.3; ms < 6000; ms += every) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                link.arrive.append({ms, QByteArray(1, char(seed >> 8))});
            }
            const ExchangeLog log = logOf(link, request);
            const LinkVerdict& v = log.verdict();
            const QString last = log.text().section(u'\n', -2, -2);
            QVERIFY2(v.echo.kind == LinkVerdict::Echo::Kind::None, qPrintable(last));
            QVERIFY2(v.kind == LinkVerdict::Kind::Extra && ::states(v) == QStringLiteral("III"),
                     qPrintable(last));
            QVERIFY2(!last.contains(QStringLiteral("эхо")) &&
                         !last.contains(QStringLiteral("не принтер")),
                     qPrintable(last));
        }
    }

    // One clock and one edge: a reply the job's wait took is in time, as the log says it is,
    // even where it came a fraction of a millisecond past the wait's second by the job's clock
    // (the port's own second began a little later); one that came after the wait gave up is
    // late, and the log says that the wait had none. Part 1's wait begins at +0.150.
    void aReplyAtTheWaitsEdgeIsJudgedAsTheWaitTookIt_data() {
        QTest::addColumn<double>("at");     // ms since the open
        QTest::addColumn<int>("portLate");  // µs: the port's second began so much later
        QTest::addColumn<QString>("state"); // part 1's reply
        QTest::addColumn<QString>("wait");  // the wait's line in the log
        QTest::newRow("995 ms into the wait") << 1145.0 << 0 << "I"
                                              << "ожидание взяло байт, пришедший через 995 мс";
        QTest::newRow("999.6 ms into the wait") << 1149.6 << 0 << "I"
                                                << "ожидание взяло байт, пришедший через 1000 мс";
        QTest::newRow("1000.4 ms into the wait, the port's second begun 0.6 ms later")
            << 1150.4 << 600 << "I"
            << "ожидание взяло байт, пришедший через 1000 мс";
        QTest::newRow("1000.4 ms into the wait, after it gave up") << 1150.4 << 0 << "L"
                                                                   << "нет ответа за 1000 мс";
    }
    void aReplyAtTheWaitsEdgeIsJudgedAsTheWaitTookIt() {
        QFETCH(double, at);
        QFETCH(int, portLate);
        QFETCH(QString, state);
        QFETCH(QString, wait);
        FakeLink link;
        link.answers = {};
        link.arrive = {{at, QByteArray("\x06")}};
        link.waitStartsLate = std::chrono::microseconds(portLate);
        const ExchangeLog log = logOf(link);
        const QString text = log.text();
        QVERIFY2(text.contains(QStringLiteral(" · 1 часть: ") + wait), qPrintable(text));
        QCOMPARE(::states(log.verdict()).left(1), state);
        const QString last = text.section(u'\n', -2, -2);
        QVERIFY2(last.contains(QStringLiteral("с опозданием")) == (state == u'L'),
                 qPrintable(last));
        if (state == u'L')
            QVERIFY2(last.contains(QStringLiteral("на 1 часть через 1000,4 мс")), qPrintable(last));
    }

    // Where bytes came all through the job, what came after each part is not said to be the
    // printer's reply: the line does not tell it from the rest. A few extra bytes beside clear
    // replies are still extra bytes beside replies.
    void theVerdictOnALineThatTalksSaysWhatItSaw_data() {
        QTest::addColumn<Arrivals>("arrive");
        QTest::addColumn<QString>("begins");
        const QByteArray ack("\x06");
        Arrivals noise;
        for (int ms = 25; ms < 3000; ms += 50)
            noise.append({ms, QByteArray(1, char(ms * 37))});
        QTest::newRow("noise every 50 ms") << noise << "После 1, 2 и 3 частей байты пришли вовремя";
        // Noise that happens to be letters comes as it happens, not at once as a program's words.
        QTest::newRow("letters 3.3 ms apart after part 2")
            << Arrivals{{30, ack},    {240, ack}, {400, "E"},   {403.3, "\r"},
                        {406.6, "!"}, {410, "S"}, {413.3, "Q"}, {780, ack}}
            << "Принтер ответил на 1, 2 и 3 части, но с линии шли и байты сверх ответов";
        QTest::newRow("a reply to each part, two bytes after part 4")
            << Arrivals{{30, ack}, {240, ack}, {780, ack}, {960, "\x15\x15"}}
            << "Принтер ответил на 1, 2 и 3 части, но с линии шли и байты сверх ответов";
    }
    void theVerdictOnALineThatTalksSaysWhatItSaw() {
        QFETCH(Arrivals, arrive);
        QFETCH(QString, begins);
        FakeLink link;
        link.answers = {};
        link.arrive = arrive;
        link.drainTakes = std::chrono::milliseconds(300);
        const QString last = logOf(link).text().section(u'\n', -2, -2);
        QVERIFY2(last.startsWith(begins), qPrintable(last));
    }

    // A reply that came during a pause stands at its time, and the wait that took it says how
    // long it had waited; one that came during a wait ends it, and stands where it did.
    void aReplyIsLoggedWhenItCame() {
        FakeLink link;
        link.answers = {};
        link.arrive = {{9, QByteArray("\x06")}, {1200, QByteArray("\x06")}};
        const QStringList lines = logOf(link).text().split(u'\n');
        const auto at = [&](const QString& line) { return lines.indexOf(line); };
        const qsizetype pause = at("+0.000 · пауза 150 мс после 1 части: 1 строка");
        QVERIFY(pause > 0);
        QCOMPARE(lines.mid(pause + 1, 2),
                 (QStringList{"+0.009 ← 06",
                              "+0.150 · 1 часть: ожидание взяло байт, ждавший в очереди 141 мс"}));
        const qsizetype second = at("+0.150 · пауза 600 мс после 2 части: 4 строки");
        QCOMPARE(lines.mid(second + 1, 2),
                 (QStringList{"+1.200 · 2 часть: ожидание взяло байт, пришедший через 450 мс",
                              "+1.200 ← 06"}));
    }

#ifndef _WIN32
    // The echo the verdict expects of a terminal line is the one Linux's own line makes, in
    // canonical mode with its usual settings each on or off and in raw mode: each byte written
    // to a fresh pseudo-terminal, and its echo read back before the next goes. (^S would hold
    // the echo until ^Q where the line keeps it: not a row.)
    void aTerminalLinesEchoIsTheSystemsOwn_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("the default sample's stream")
            << QByteArray::fromStdString(print::encodeJob(4, defaultPrintParts()));
        QTest::newRow("the line's keys: DEL, ^U, ^R, ^W, ^V") << QByteArray("ab\x7f"
                                                                            "cd\x15"
                                                                            "ef\x12"
                                                                            "g h\x17"
                                                                            "ij\x16\x03"
                                                                            "k\r");
        QTest::newRow("signals, end of file, ^Q, line ends")
            << QByteArray("x\x03y\x1c\x1az\x04w\x11v\nu\r");
        QByteArray controls;
        for (int c = 0; c < 0x20; ++c) {
            if (c != 0x13)
                controls += char(c);
        }
        QTest::newRow("every control byte but ^S") << controls + '\r';
        QByteArray high;
        for (int c = 0x80; c < 0x100; ++c)
            high += char(c);
        QTest::newRow("bytes from 0x80 on, then DEL") << high + "\x7f\r";
    }
    void aTerminalLinesEchoIsTheSystemsOwn() {
        QFETCH(QByteArray, sent);
        for (const services::LineSettings& settings : settingsTried()) {
            TerminalLine line;
            QVERIFY(line.open(settings));
            const std::vector<services::EchoByte> expected =
                services::cookedEcho(sent.toStdString(), settings);
            QByteArray want;
            QByteArray got;
            std::size_t next = 0;
            for (qsizetype i = 0; i < sent.size(); ++i) {
                qsizetype count = 0;
                for (; next < expected.size() && expected[next].from == std::size_t(i); ++next) {
                    want += char(expected[next].value);
                    ++count;
                }
                got += line.send(sent[i], count);
            }
            // Nothing more than that: the echo of one more byte comes next.
            got += line.send('Z', 1);
            QCOMPARE(got.toHex(' '), (want + 'Z').toHex(' '));
        }
    }
#endif

    // A part the job will not send never opens the port: the log is its heading and why.
    void aPartTooLongIsLoggedAsRefused() {
        FakeLink link;
        auto request = defaultRequest();
        request.parts[1].text = std::string(256, 'x');
        const QStringList lines = logOf(link, request).text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.last(), QStringLiteral("Во 2 части чека более 255 символов, чек не "
                                              "отправлен."));
    }
};

QTEST_GUILESS_MAIN(TestExchangeLog)
#include "tst_exchangelog.moc"
