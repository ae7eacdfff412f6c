#include "services/messages.h"

#include <QTest>

// The sentences of the port's failures, as the status panel and the command line give them.
class TestMessages : public QObject {
    Q_OBJECT
  private slots:
    void reasonOfEachKind_data() {
        using Kind = print::LinkError::Kind;
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("holderPid");
        QTest::addColumn<QString>("status");
        const QString refused = QStringLiteral("Невозможно подключить СОМ порт. ");
        const QString failed =
            QStringLiteral("Сбой передачи на СОМ порт (1 часть), чек не напечатан. ");
        QTest::newRow("no port name")
            << false << int(Kind::NoPortName) << "" << 0
            << refused + "Порт не указан: выберите его в списке «СОМ порт».";
        QTest::newRow("not found")
            << false << int(Kind::NotFound) << "" << 0
            << refused + "Устройства /dev/ttyS3 нет, и других портов не найдено: "
                         "проверьте, подключён ли кабель принтера.";
        QTest::newRow("no permission, group dialout")
            << false << int(Kind::AccessDenied) << "dialout" << 0
            << refused + "Нет доступа к /dev/ttyS3: добавьте пользователя в группу dialout (sudo "
                         "usermod -aG dialout $USER) и войдите в систему заново.";
        QTest::newRow("no permission, no group")
            << false << int(Kind::AccessDenied) << "" << 0
            << refused + "Нет доступа к /dev/ttyS3: попросите администратора дать права на это "
                         "устройство.";
        QTest::newRow("busy, holder 4242 minicom")
            << false << int(Kind::Busy) << "" << 4242
            << refused + "Порт /dev/ttyS3 занят программой minicom (PID 4242): закройте её и "
                         "повторите печать.";
        QTest::newRow("busy, holder unknown")
            << false << int(Kind::Busy) << "" << 0
            << refused + "Порт /dev/ttyS3 занят другой программой: закройте её и повторите печать.";
        QTest::newRow("busy or denied (a COM port on Windows)")
            << false << int(Kind::BusyOrDenied) << "" << 0
            << refused + "Порт /dev/ttyS3 занят другой программой или закрыт для этого "
                         "пользователя: закройте программу, которая его держит, и повторите "
                         "печать.";
        QTest::newRow("not a serial port")
            << false << int(Kind::NotSerialPort) << "" << 0
            << refused + "/dev/ttyS3 — не последовательный порт (файл, папка или канал): укажите "
                         "порт принтера.";
        QTest::newRow("a console") << false << int(Kind::NotAPrinter) << "" << 0
                                   << refused + "/dev/ttyS3 — консоль или терминал, а не принтер: "
                                                "укажите порт принтера.";
        QTest::newRow("the system's console")
            << false << int(Kind::SystemConsole) << "" << 0
            << refused + "/dev/ttyS3 — консоль системы: в неё пишет свои сообщения ядро, и чек "
                         "ушёл бы туда, а не в принтер. Укажите порт принтера.";
        QTest::newRow("gone while opening")
            << false << int(Kind::Gone) << "" << 0
            << refused + "Устройство /dev/ttyS3 отключилось: проверьте кабель и питание принтера.";
        QTest::newRow("system error 71") << false << int(Kind::System) << "" << 0
                                         << refused + "Порт /dev/ttyS3: Protocol error (код 71).";
        QTest::newRow("gone while sending")
            << true << int(Kind::Gone) << "" << 0
            << failed + "Устройство /dev/ttyS3 отключилось: проверьте кабель и питание принтера.";
        QTest::newRow("write timed out")
            << true << int(Kind::WriteTimedOut) << "" << 0
            << failed + "Принтер не принимает данные: проверьте, включён ли он и есть ли бумага.";
    }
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
        outcome.error.kind = static_cast<print::LinkError::Kind>(kind);
        outcome.error.code = 71;
        outcome.error.systemMessage = "Protocol error";
        outcome.error.path = "/dev/ttyS3";
        outcome.error.group = group.toStdString();
        outcome.error.holderPid = holderPid;
        outcome.error.holderCommand = "minicom";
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
