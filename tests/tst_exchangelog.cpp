// The exchange log as the window and the command line keep it: its lines against the job's
// events, and the verdict of each kind of line with the words scripts look for.

#include "defaultjob.h"
#include "fakelink.h"

#include "services/exchangelog.h"
#include "services/messages.h"

#include "chekversion.h"

#include <QDeadlineTimer>
#include <QTest>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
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
using Arrivals = QList<std::pair<int, QByteArray>>;

// Each part's reply in one letter: I in time, L late, - none.
QString states(const LinkVerdict& v) {
    QString said;
    for (const auto& part : v.parts)
        said += part.state == LinkVerdict::Reply::State::InTime ? u'I'
                : part.state == LinkVerdict::Reply::State::Late ? u'L'
                                                                : u'-';
    return said;
}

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
        const auto hex = [](std::string bytes) {
            return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' ').toUpper());
        };
        const auto& parts = defaultPrintParts();
        QCOMPARE(lines,
                 (QStringList{
                     "+0.000 · порт открыт: 9600 бод, 8N1",
                     "+0.000 → 03 04 AA 11 20 20 8E 8E 8E 20 22 8E 81 90 80 87 85 96 22 0D 0A",
                     "+0.000 · пауза 150 мс после 1 части: 1 строка",
                     "+0.303 · 1 часть: ответ через 153 мс",
                     "+0.303 ← 06",
                     "+0.303 → " + hex(print::encodePartBlock(parts[1])),
                     "+0.303 · пауза 600 мс после 2 части: 4 строки",
                     "+1.903 · 2 часть: нет ответа за 1000 мс",
                     "+1.903 → " + hex(print::encodePartBlock(parts[2])),
                     "+1.903 · пауза 150 мс после 3 части: 1 строка",
                     "+2.206 · 3 часть: ответ через 153 мс",
                     "+2.206 ← 06",
                     "+2.206 → " + hex(print::encodePartBlock(parts[3])),
                     "+2.206 · линия приняла конец 4 части за 0 мс",
                     "+2.206 · порт закрыт",
                     "Принтер ответил на 1 и 3 части, но не ответил на 2 часть за 1 с: связь "
                     "есть, проверьте бумагу, разъёмы кабеля и помехи на линии.",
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

    // Which part a byte answers follows from when it came: never a part whose block was still
    // going out; a reply after its part's wait gave up (or would have) is late; more bytes
    // behind a reply are extra. The job's waits take the same bytes as before, one a wait.
    // Each row is a peer's timeline as it reaches the port, the job's pauses being 150, 600 and
    // 150 ms, and the line taking 300 ms for the end of part 4.
    void repliesAreJudgedByWhenTheyCame_data() {
        QTest::addColumn<Arrivals>("arrive");
        QTest::addColumn<bool>("echoes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("states");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QStringList>("words");
        using Kind = LinkVerdict::Kind;
        const QByteArray ack("\x06");
        QTest::newRow("replies during the pauses")
            << Arrivals{{9, ack}, {159, ack}, {759, ack}} << false << int(Kind::Answered) << "III"
            << 0 << QStringList{"в порядке"};
        QTest::newRow("a reply 1.5 s after each block, read one block at a time")
            << Arrivals{{1500, ack}, {3000, ack}} << false << int(Kind::Late) << "LL-" << 0
            << QStringList{"с опозданием", "не ответил"};
        QTest::newRow("a reply 1.05 s into each wait")
            << Arrivals{{1200, ack}, {2800, ack}, {2950, ack}} << false << int(Kind::Late) << "LLL"
            << 0 << QStringList{"с опозданием"};
        QTest::newRow("a reply 1.2 s after each block, read while blocks go on")
            << Arrivals{{1200, ack}, {2350, ack}, {2950, ack}} << false << int(Kind::Late) << "LI-"
            << 0 << QStringList{"с опозданием", "не ответил"};
        QTest::newRow("part 1 after 3 s, the others behind it")
            << Arrivals{{3000, ack + ack + ack}} << false << int(Kind::Late) << "LLI" << 0
            << QStringList{"с опозданием"};
        QTest::newRow("three bytes after part 1, none after the others")
            << Arrivals{{5, ack + ack + ack}} << false << int(Kind::SomeReplies) << "I--" << 2
            << QStringList{"не ответил"};
        QTest::newRow("parts 1 and 3 answered at once, part 2 not")
            << Arrivals{{5, ack}, {1755, ack}} << false << int(Kind::SomeReplies) << "I-I" << 0
            << QStringList{"не ответил"};
        QTest::newRow("part 2 alone answered at once")
            << Arrivals{{1155, ack}} << false << int(Kind::SomeReplies) << "-I-" << 0
            << QStringList{"не ответил"};
        QTest::newRow("two bytes a reply")
            << Arrivals{{5, ack + ack}, {155, ack + ack}, {755, ack + ack}} << false
            << int(Kind::Extra) << "III" << 3 << QStringList{};
        Arrivals noise;
        for (int ms = 25; ms < 3000; ms += 50)
            noise.append({ms, QByteArray(1, char(ms * 37))});
        QTest::newRow("noise every 50 ms")
            << noise << false << int(Kind::Extra) << "III" << 21 << QStringList{};
        QTest::newRow("the first byte echoed, nothing more")
            << Arrivals{{0, QByteArray("\x03")}} << false << int(Kind::Echo) << "---" << 0
            << QStringList{"эхо"};
        QTest::newRow("a whole echo with a reply to each part")
            << Arrivals{{5, ack}, {155, ack}, {755, ack}} << true << int(Kind::Echo) << "III" << 0
            << QStringList{"эхо"};
    }
    void repliesAreJudgedByWhenTheyCame() {
        QFETCH(Arrivals, arrive);
        QFETCH(bool, echoes);
        QFETCH(int, kind);
        QFETCH(QString, states);
        QFETCH(int, extra);
        QFETCH(QStringList, words);
        FakeLink link;
        link.answers = {};
        link.arrive = arrive;
        link.echoes = echoes;
        link.drainTakes = std::chrono::milliseconds(300);
        const ExchangeLog log = logOf(link);
        const LinkVerdict& v = log.verdict();
        const QString last = log.text().section(u'\n', -2, -2);
        QCOMPARE(::states(v), states);
        QCOMPARE(v.extraBytes(), extra);
        QVERIFY2(int(v.kind) == kind, qPrintable(last));
        for (const QString& w : kWords)
            QVERIFY2(last.contains(w) == words.contains(w), qPrintable(w + ": " + last));
        // Every byte in a "←" line, at the time it came.
        int told = 0;
        for (const QString& line : log.text().split(u'\n')) {
            if (line.section(u' ', 1, 1) == QStringLiteral("←"))
                told += int(line.section(u' ', 2).split(u' ').size());
        }
        int sent = 0; // as far as the job went: the port closes on what comes later
        for (const auto& [ms, bytes] : arrive) {
            if (std::chrono::milliseconds(ms) <= log.exchange().last)
                sent += int(bytes.size());
        }
        QCOMPARE(told, echoes ? sent + 213 : sent);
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
                              "+0.150 · 1 часть: ответом взят байт, ждавший в очереди 141 мс"}));
        const qsizetype second = at("+0.150 · пауза 600 мс после 2 части: 4 строки");
        QCOMPARE(lines.mid(second + 1, 2),
                 (QStringList{"+1.200 · 2 часть: ответ через 450 мс", "+1.200 ← 06"}));
    }

#ifndef _WIN32
    // The echo the verdict expects of a terminal line is the one Linux's own line makes in
    // canonical mode with its usual settings: each byte written to a fresh pseudo-terminal, and
    // its echo read back before the next goes. (^S would hold the echo until ^Q: not a row.)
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
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY); // as it comes: cooked
        QVERIFY(slave >= 0);
        QByteArray got;
        const auto readUpTo = [&](qsizetype count) {
            QDeadlineTimer deadline(2000);
            while (got.size() < count && !deadline.hasExpired()) {
                pollfd p{master, POLLIN, 0};
                char buf[256];
                if (::poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
                    const ssize_t n = ::read(master, buf, sizeof buf);
                    if (n > 0)
                        got.append(buf, n);
                }
            }
        };
        const std::vector<services::EchoByte> expected = services::cookedEcho(sent.toStdString());
        QByteArray want;
        std::size_t next = 0;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(::write(master, sent.constData() + i, 1), ssize_t(1));
            for (; next < expected.size() && expected[next].from == std::size_t(i); ++next)
                want += char(expected[next].value);
            readUpTo(want.size());
        }
        // Nothing more than that: the echo of one more byte comes next.
        QCOMPARE(::write(master, "Z", 1), ssize_t(1));
        readUpTo(want.size() + 1);
        ::close(slave);
        ::close(master);
        QCOMPARE(got.toHex(' '), (want + 'Z').toHex(' '));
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
