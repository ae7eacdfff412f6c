#include "linkfailures.h"

#include "services/messages.h"

#include <QTest>

// The sentences of the port's failures, as the status panel and the command line give them.
class TestMessages : public QObject {
    Q_OBJECT
  private slots:
    // The file dialogs' size column, in the units and the plural forms a Russian reader expects.
    void fileSizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << qint64{0} << "0 байт";
        QTest::newRow("1") << qint64{1} << "1 байт";
        QTest::newRow("2") << qint64{2} << "2 байта";
        QTest::newRow("11") << qint64{11} << "11 байт";
        QTest::newRow("1023") << qint64{1023} << "1023 байта";
        QTest::newRow("1024") << qint64{1024} << "1,0 КБ";
        QTest::newRow("1536") << qint64{1536} << "1,5 КБ";
        QTest::newRow("10 KiB") << qint64{10 * 1024} << "10 КБ";
        QTest::newRow("1 MiB") << qint64{1024 * 1024} << "1,0 МБ";
        QTest::newRow("5 TiB") << qint64{5} * 1024 * 1024 * 1024 * 1024 << "5,0 ТБ";
        QTest::newRow("2048 TiB, the largest unit")
            << qint64{2048} * 1024 * 1024 * 1024 * 1024
            << "2\u00A0048 ТБ"; // grouped, with a no-break space
    }
    void fileSizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, shown);
        QCOMPARE(texts::fileSize(bytes), shown);
    }

    void reasonOfEachKind_data() { addLinkFailureRows(); }
    void reasonOfEachKind() {
        QFETCH(bool, opened);
        QFETCH(int, kind);
        QFETCH(QString, group);
        QFETCH(int, holderPid);
        QFETCH(QString, status);
        print::PrintOutcome outcome;
        outcome.status = opened ? print::PrintOutcome::Status::SendFailed
                                : print::PrintOutcome::Status::PortUnavailable;
        outcome.part = opened ? 1 : 0;
        outcome.error = linkFailure(kind, group, holderPid);
        QCOMPARE(texts::printStatus(outcome), status);
    }

    // A port refused as held exclusively where no program holding it is seen: what is likely
    // (a program ended without releasing it) and what to do, naming the program at the line's
    // other end where it is seen.
    void aPortLeftExclusiveSaysWhatIsLikely_data() {
        QTest::addColumn<int>("farEndPid");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the other end seen")
            << 4343
            << "Порт /dev/pts/7 закрыт для других программ, но ни одна программа его не держит: "
               "видимо, его не освободила программа, прерванная во время печати. Линию создала "
               "программа socat -d pty (PID 4343): перезапустите её и повторите печать.";
        QTest::newRow("the other end unseen")
            << 0
            << "Порт /dev/pts/7 закрыт для других программ, но ни одна видимая программа его не "
               "держит: видимо, его не освободила программа, прерванная во время печати. "
               "Отключите и снова подключите принтер (или перезапустите программу на другом "
               "конце линии) и повторите печать.";
    }
    void aPortLeftExclusiveSaysWhatIsLikely() {
        QFETCH(int, farEndPid);
        QFETCH(QString, reason);
        print::PrintOutcome outcome;
        outcome.status = print::PrintOutcome::Status::PortUnavailable;
        outcome.error.kind = print::LinkError::Kind::Busy;
        outcome.error.path = "/dev/pts/7";
        outcome.error.exclusiveLeft = true;
        outcome.error.farEndPid = farEndPid;
        outcome.error.farEndCommand = "socat -d pty";
        QCOMPARE(texts::printStatus(outcome),
                 QStringLiteral("Невозможно подключить СОМ порт. ") + reason);
    }

    // What the system says and the holder's command line are quoted as they are, even
    // where they hold a placeholder of the sentence ("%1" in a Windows message, "%3" in
    // "date +%3N").
    void theSystemsWordsAreQuotedAsTheyAre() {
        const QString refused = QStringLiteral("Невозможно подключить СОМ порт. ");
        print::PrintOutcome outcome;
        outcome.status = print::PrintOutcome::Status::PortUnavailable;
        outcome.error.path = "/dev/ttyS3";
        outcome.error.kind = print::LinkError::Kind::Busy;
        outcome.error.holderPid = 4242;
        outcome.error.holderCommand = "date +%3N";
        QCOMPARE(texts::printStatus(outcome),
                 refused + "Порт /dev/ttyS3 занят программой date +%3N (PID 4242): закройте её "
                           "и повторите печать.");
        outcome.error.kind = print::LinkError::Kind::System;
        outcome.error.code = 193;
        outcome.error.systemMessage = "%1 is not a valid Win32 application";
        QCOMPARE(texts::printStatus(outcome),
                 refused + "Порт /dev/ttyS3: %1 is not a valid Win32 application (код 193).");
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
