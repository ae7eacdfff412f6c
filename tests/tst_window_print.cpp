// "Печать": what goes to the line and what the status and the port panel say of it, to the
// fake line and to lines other programs make; the port box's list of the ports found.

#include "defaultjob.h"
#include "linkfailures.h"
#include "waitforjob.h"
#include "windowtest.h"
#ifndef _WIN32
#include "ptypeer.h"
#endif

#include "app/brightnessbox.h"
#include "app/elidinglabel.h"
#include "app/exchangelogwindow.h"
#include "print/bytestream.h"
#include "print/serialport.h"
#include "services/portfinder.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QRadioButton>

using gui::ElidingLabel;
using gui::TForm1;

class TestWindowPrint : public WindowTest {
    Q_OBJECT
  private slots:
    void printButtonSendsTheSampleAsTheControlsHoldIt() {
        TForm1& f = *form_;
        control<QRadioButton>("RadioButton2")->setChecked(true); // part 1 normal now
        control<gui::BrightnessBox>("SpinEdit1")->setValue(8);
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(f));
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("Чек направлен на печать."));
        QCOMPARE(control<QLabel>("PortPanel")->text(), QStringLiteral("COM1"));
        QCOMPARE(link_->log.mid(0, 3), (QStringList{"close", "name COM1", "open"}));
        QCOMPARE(link_->written.left(4), QByteArray("\x07\x04\x00\x11", 4));
        QCOMPARE(link_->log.filter(QStringLiteral("pause")),
                 (QStringList{"pause 150", "pause 600", "pause 150"}));
        QVERIFY(!link_->isOpen());
    }

    void printUsesATypedPortNameAsTyped() {
        control<gui::PortBox>("ComboBox1")->setEditText(QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(control<QLabel>("PortPanel")->text(), QStringLiteral("/dev/ttyUSB0"));
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QVERIFY(link_->log.contains(QStringLiteral("name /dev/ttyUSB0")));
    }

    void printToAPortThatCannotBeOpened() {
        link_->opens = false;
        control<gui::PortBox>("ComboBox1")->setCurrentIndex(3);
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QVERIFY(control<QLabel>("StatusPanel")
                    ->text()
                    .startsWith(QStringLiteral("Невозможно подключить СОМ порт. ")));
        QCOMPARE(control<QLabel>("PortPanel")->text(), QStringLiteral("COM4"));
        QVERIFY(control<QLabel>("PortPanel")->toolTip().startsWith(QStringLiteral("COM4\n")));
        QVERIFY(link_->written.isEmpty());
    }

    // The reason after the fixed sentence, as the status panel shows it.
    void statusNamesTheReasonOfEachKind_data() {
        // Every kind's sentence is tested with the messages; here, that the window shows
        // a refusal and a failure midway whole, in the panel and in its tool tip.
        addLinkFailureRows({"busy, holder 4242 minicom", "gone while sending"});
    }
    void statusNamesTheReasonOfEachKind() {
        QFETCH(bool, opened);
        QFETCH(int, kind);
        QFETCH(QString, group);
        QFETCH(int, holderPid);
        QFETCH(QString, status);
        link_->opens = opened;
        link_->failWriteAfter = opened ? 5 : -1;
        link_->error = linkFailure(kind, group, holderPid);
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), status);
        QCOMPARE(control<QLabel>("StatusPanel")->toolTip(),
                 status); // whole, where the panel cuts it
    }

#ifndef _WIN32
    // A line made for trying without hardware prints from the window like a port: its maker is
    // the far end, no holder.
    void printsToALineMadeByAnotherProgram_data() {
        addNullModemRows(); // socat's null-modem pair, a Python program's openpty()
    }
    void printsToALineMadeByAnotherProgram() {
        FETCH_NULL_MODEM(line);
        form_->setSerialLink(std::make_unique<print::SerialPort>());
        link_ = nullptr;
        form_->setClock({}); // the port's own, the steady clock
        form_->setPause([](std::chrono::milliseconds) {});
        control<gui::PortBox>("ComboBox1")->setEditText(line.port());
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("Чек направлен на печать."));
        const QByteArray stream = bytes(print::encodeJob(4, defaultPrintParts()));
        QCOMPARE(line.received(stream.size()), stream);
    }
#endif

    void printOfAPartTooLongForTheLengthByte() {
        control<gui::TextBox>("Memo4")->setText(std::string(300, 'x'));
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("В 4 части чека более 255 символов, чек не отправлен."));
        QVERIFY(!link_->log.contains("open"));
    }

    void printThatFailsMidwayIsNotReportedAsSent() {
        link_->failWriteAfter = 50;
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QVERIFY(control<QLabel>("StatusPanel")->text().startsWith(QStringLiteral("Сбой передачи")));
        QVERIFY(!link_->isOpen());
    }

    // A reason too long for the panel ends in "…" where it is cut, and the window keeps its
    // width; the panel's text, tool tip and accessible name stay whole, as does the log
    // window's copy of it.
    void aLongStatusIsCutWithAnEllipsis() {
        const int width = form_->width();
        link_->opens = false;
        link_->error.kind = print::LinkError::Kind::AccessDenied;
        link_->error.group = "dialout";
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        control<QAction>("N5")->trigger();
        const auto* panel = static_cast<ElidingLabel*>(control<QLabel>("StatusPanel"));
        const QString whole = panel->text();
        QVERIFY2(whole.endsWith(QStringLiteral("войдите в систему заново.")), qPrintable(whole));
        const QString shown = panel->shownText();
        QVERIFY2(shown.endsWith(u'…') && whole.startsWith(shown.chopped(1)), qPrintable(shown));
        QCOMPARE(form_->width(), width);
        QCOMPARE(panel->toolTip(), whole);
        QCOMPARE(QAccessible::queryAccessibleInterface(control<QLabel>("StatusPanel"))
                     ->text(QAccessible::Name),
                 whole);
        QCOMPARE(form_->logWindow()->status->text(), "Строка состояния: " + whole);
        QVERIFY(form_->exchangeLog().text().endsWith(whole + u'\n'));
        control<gui::PortBox>("ComboBox1")->setCurrentIndex(1); // a short text is shown as it is
        control<QLabel>("StatusPanel")->setText(QStringLiteral("Чек готов к печати."));
        QCOMPARE(panel->shownText(), panel->text());
    }

    void closingWithThePortClosed() {
        QVERIFY(form_->close());
        QCOMPARE(link_->log, QStringList{"close"});
    }

    // ---- The port box: the ports found on the machine, refreshed as the list opens ----

    void portBoxListsTheFoundPortsWhenItOpens() {
        auto* box = control<gui::PortBox>("ComboBox1");
        QVERIFY(box);
        QList<services::FoundPort> ports = services::mergePorts({}, {});
        box->setFinder([&] { return ports; });
        control<QLabel>("StatusPanel")->setText(QStringLiteral("Чек направлен на печать."));
        // An adapter plugged in while the program runs.
        ports = services::mergePorts(
            {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FTDI, USB 0403:6001")}},
            {{QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"), QStringLiteral("/dev/ttyUSB0")}});
        box->showPopup();
        QCOMPARE(box->count(), 13);
        QCOMPARE(box->itemText(11), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(box->itemText(12), QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"));
        // Listing is no choice: the box still says COM1 and nothing ran.
        QCOMPARE(box->currentText(), QStringLiteral("COM1"));
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("Чек направлен на печать."));
        QVERIFY(control<QLabel>("PortPanel")->text().isEmpty());
        // Every entry is readable with its description by a screen reader.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box->view());
        QVERIFY(list);
        QStringList read;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            if (item && item->text(QAccessible::Name) == QStringLiteral("/dev/ttyUSB0"))
                read << item->text(QAccessible::Description);
        }
        QCOMPARE(read, QStringList{QStringLiteral("FTDI, USB 0403:6001")});
        // Picking an entry puts exactly its name into the box and the port panel.
        QTest::keyClick(box->view(), Qt::Key_End);
        QTest::keyClick(box->view(), Qt::Key_Up);
        QTest::keyClick(box->view(), Qt::Key_Return);
        QCOMPARE(box->currentText(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(control<QLabel>("PortPanel")->text(), QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(control<QLabel>("StatusPanel")->text().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description),
                 QStringLiteral("FTDI, USB 0403:6001"));

        // Pulled out: gone at the next opening, while the box keeps what the operator chose.
        ports = services::mergePorts({}, {});
        box->showPopup();
        QCOMPARE(box->count(), 11);
        QCOMPARE(box->currentText(), QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(box->accessibleDescription().isEmpty());
        QVERIFY(!box->toolTip().contains(QStringLiteral("FTDI")));
        box->hidePopup();
    }

    // Two adapters' stable names differ only in their middle: the box and the panel show
    // that middle, cut in the middle where they must, while the text, the accessible value
    // and the tool tip keep the whole name, and the operator edits it whole.
    void longPortNamesStayTellableApart() {
        auto* box = control<gui::PortBox>("ComboBox1");
        const auto* panel = static_cast<ElidingLabel*>(control<QLabel>("PortPanel"));
        const QString first =
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        const QString second =
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A7043KQZ-if00-port0");
        QStringList shown;
        for (const QString& name : {first, second}) {
            box->setEditText(name);
            QCOMPARE(box->currentText(), name);
            QCOMPARE(panel->text(), name);
            QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Value), name);
            QVERIFY(box->toolTip().startsWith(name));
            QVERIFY(panel->toolTip().startsWith(name));
            const QString inBox = box->shownText();
            QVERIFY2(inBox.startsWith(u'F') && inBox.contains(u'…') &&
                         inBox.endsWith(name.section(u'_', -1).left(8).right(1)),
                     qPrintable(inBox));
            shown << inBox << panel->shownText();
        }
        QVERIFY2(shown[0] != shown[2] && shown[1] != shown[3], qPrintable(shown.join(u' ')));
        box->setFocus();
        QCOMPARE(box->shownText(), second);
        control<gui::TextBox>("Memo1")->setFocus();
        QCOMPARE(box->shownText(), shown[2]);
    }

    void portThatIsNotThereNamesThoseThatAre() {
        auto* box = control<gui::PortBox>("ComboBox1");
        box->setFinder([] {
            return services::mergePorts(
                {{QStringLiteral("/dev/ttyS0"), {}},
                 {QStringLiteral("/dev/ttyACM0"), QStringLiteral("Arduino")}},
                {});
        });
        link_->opens = false;
        link_->error.kind = print::LinkError::Kind::NotFound;
        link_->error.path = "/dev/ttyUSB0";
        control<gui::PortBox>("ComboBox1")->setEditText(QStringLiteral("ttyUSB0"));
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        const QString reason =
            QStringLiteral("Устройства /dev/ttyUSB0 нет: выберите порт из списка (найдены: COM1, "
                           "/dev/ttyACM0).");
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("Невозможно подключить СОМ порт. ") + reason);
        QCOMPARE(control<QLabel>("PortPanel")->toolTip(), QStringLiteral("ttyUSB0\n") + reason);
    }
};

QTEST_MAIN(TestWindowPrint)
#include "tst_window_print.moc"
