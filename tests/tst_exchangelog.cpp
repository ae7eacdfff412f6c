// The exchange log as the window and the command line keep it: its lines against the job's
// events, and the verdict of each kind of line with the words scripts look for.

#include "defaultjob.h"
#include "fakelink.h"

#include "services/exchangelog.h"
#include "services/messages.h"

#include "chekversion.h"

#include <QTest>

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
                         QStringLiteral("эхо")};

} // namespace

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
