// The job runs beside the window: the window answers and shows the job's course meanwhile,
// drops the operator's input to it as it comes, and a close waits for the receipt.

#include "defaultjob.h"
#include "heldpause.h"
#include "waitforjob.h"
#include "windowtest.h"

#include "app/brightnessbox.h"
#include "app/exchangelogwindow.h"
#include "print/bytestream.h"

#include <QAccessible>
#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QProgressBar>

#include <atomic>

using gui::ExchangeLogWindow;

namespace {

// Text dragged in from another window (the log's, another program's) and let go over `target`:
// the drag enters, moves and drops as the platform delivers it, the drop coming whether or not
// the entry was taken.
void dropText(QWidget* target, const QString& text) {
    QMimeData mime;
    mime.setText(text);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

} // namespace

class TestWindowJob : public WindowTest {
    Q_OBJECT
  private slots:
    // Qt makes the keyboard and the mouse of its input events at the first event, where the
    // platform (offscreen) has made none: here, in the window's thread, as a platform would,
    // and not in the job's thread, which posts a key below (a device made there has no parent,
    // and leaks).
    void initTestCase() {
        QVERIFY(QInputDevice::primaryKeyboard());
        QVERIFY(QPointingDevice::primaryPointingDevice());
    }

    // The window takes no input while a job holds it: a second click (or a key) that came
    // meanwhile must not print another receipt afterwards.
    void inputDuringAJobIsDropped() {
        int pauses = 0;
        form_->setPause([&](std::chrono::milliseconds) {
            if (++pauses > 1)
                return;
            const QPoint centre = control<QPushButton>("Button1")->rect().center();
            const QPoint global = control<QPushButton>("Button1")->mapToGlobal(centre);
            for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(control<QPushButton>("Button1"),
                                            new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress
                                                                ? Qt::LeftButton
                                                                : Qt::NoButton,
                                                            Qt::NoModifier));
            QCoreApplication::postEvent(control<QPushButton>("Button1"),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Space,
                                                      Qt::NoModifier, QStringLiteral(" ")));
        });
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(link_->log.count(QStringLiteral("open")), 1);
        QCOMPARE(pauses, 3);
        // The window takes input again once the job is over.
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(link_->log.count(QStringLiteral("open")), 2);
    }

    // The job runs beside the window: while it waits in a pause the window repaints, takes
    // the job's reports, and shows the course in a progress bar a screen reader reads as one.
    void theWindowAnswersWhileAJobRuns() {
        HeldPause held;
        form_->setPause(held.pause());
        QVERIFY(control<QProgressBar>("ProgressBar1")->isHidden());
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(held.reached());
        QTRY_COMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("СОМ порт подключен."));
        PaintCounter painted(control<QLabel>("StatusPanel"));
        control<QLabel>("StatusPanel")->update();
        QTRY_VERIFY(painted.paints > 0);
        QVERIFY(control<QProgressBar>("ProgressBar1")->isVisible());
        QAccessibleInterface* bar =
            QAccessible::queryAccessibleInterface(control<QProgressBar>("ProgressBar1"));
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Ход печати"));
        QVERIFY(bar->valueInterface());
        QCOMPARE(bar->valueInterface()->currentValue().toInt(),
                 control<QProgressBar>("ProgressBar1")->value());
        QVERIFY(form_->printing());
        held.letGo();
        QVERIFY(waitForJob(*form_));
        QVERIFY(control<QProgressBar>("ProgressBar1")->isHidden());
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("Чек направлен на печать."));
    }

    // The bar goes on with the clock through a pause: 20 lines in part 2 pause for 3 s, and
    // at 2 s into it the bar stands further than at 1 s.
    void progressMovesThroughAPause() {
        std::atomic<long long> ms{0};
        form_->setClock([&ms] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load()));
        });
        std::string twenty;
        for (int i = 0; i < 20; ++i)
            twenty += "x\r\n";
        control<gui::TextBox>("Memo2")->setText(twenty);
        HeldPause held(2);
        form_->setPause(held.pause());
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(held.reached());
        QTRY_VERIFY(form_->exchangeLog().text().contains(QStringLiteral("пауза 3000 мс")));
        const int atStart = control<QProgressBar>("ProgressBar1")->value();
        ms = 1000;
        QTRY_VERIFY(control<QProgressBar>("ProgressBar1")->value() > atStart);
        const int atOne = control<QProgressBar>("ProgressBar1")->value();
        ms = 2000;
        QTRY_VERIFY(control<QProgressBar>("ProgressBar1")->value() > atOne);
        QVERIFY(control<QProgressBar>("ProgressBar1")->value() < 100);
        held.letGo();
        QVERIFY(waitForJob(*form_));
    }

    // Input to the main window during a job is dropped as it comes: keys, clicks, the wheel,
    // the menu. The log's window takes its own.
    void inputToTheWindowDuringAJobIsDropped_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("a key into part 2") << "key" << true;
        QTest::newRow("a click on Проверить") << "check" << true;
        QTest::newRow("the wheel on the brightness") << "wheel" << true;
        QTest::newRow("a click on the menu") << "menu" << true;
        QTest::newRow("text dropped into part 2") << "drop into part" << true;
        QTest::newRow("text dropped into the port box") << "drop into port" << true;
        QTest::newRow("Ctrl+A in the log's window") << "log" << false;
    }
    void inputToTheWindowDuringAJobIsDropped() {
        QFETCH(QString, input);
        QFETCH(bool, dropped);
        control<QAction>("N5")->trigger();
        ExchangeLogWindow* log = form_->logWindow();
        QVERIFY(QTest::qWaitForWindowExposed(log));
        HeldPause held;
        form_->setPause(held.pause());
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(held.reached());
        const auto deliver = [&] {
            if (input == "key") {
                control<gui::TextBox>("Memo2")->moveCursor(QTextCursor::End);
                QTest::keyClicks(control<gui::TextBox>("Memo2"), QStringLiteral("ab"));
            } else if (input == "check") {
                QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
            } else if (input == "wheel") {
                const QPoint at = control<gui::BrightnessBox>("SpinEdit1")->rect().center();
                QWheelEvent wheel(at, control<gui::BrightnessBox>("SpinEdit1")->mapToGlobal(at), {},
                                  {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(control<gui::BrightnessBox>("SpinEdit1"), &wheel);
            } else if (input == "menu") {
                const QRect title =
                    form_->menuBar()->actionGeometry(control<QMenu>("N1")->menuAction());
                QTest::mouseClick(form_->menuBar(), Qt::LeftButton, {}, title.center());
            } else if (input == "drop into part") {
                dropText(control<gui::TextBox>("Memo2")->viewport(), QStringLiteral("ab"));
            } else if (input == "drop into port") {
                dropText(control<gui::PortBox>("ComboBox1")->lineEdit(), QStringLiteral("ab"));
            } else {
                QTest::keyClick(log->view, Qt::Key_A, Qt::ControlModifier);
            }
        };
        const auto acted = [&] {
            if (input == "key" || input == "drop into part")
                return control<QLabel>("Label8")->text() != QStringLiteral("72");
            if (input == "drop into port")
                return control<gui::PortBox>("ComboBox1")->currentText() !=
                           QStringLiteral("COM1") ||
                       control<QLabel>("PortPanel")->text() != QStringLiteral("COM1");
            if (input == "check")
                return control<QLabel>("StatusPanel")->text() !=
                       QStringLiteral("СОМ порт подключен.");
            if (input == "wheel")
                return control<gui::BrightnessBox>("SpinEdit1")->value() != 4;
            if (input == "menu")
                return control<QMenu>("N1")->isVisible();
            return log->view->textCursor().hasSelection();
        };
        QTRY_COMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("СОМ порт подключен."));
        deliver();
        QCoreApplication::processEvents();
        QCOMPARE(acted(), !dropped);
        held.letGo();
        QVERIFY(waitForJob(*form_));
        QCOMPARE(link_->log.count(QStringLiteral("open")), 1);
        if (input == "check" || input == "log")
            return; // the status, a selection: not to be told apart after the job
        deliver();  // once it is over, the window takes it
        QVERIFY(acted());
        control<QMenu>("N1")->hide();
    }

    // A job is never cut inside its stream: closed during the job, the window stays until the
    // receipt is out and the port closed, and then closes.
    void closingDuringAJobFinishesTheReceiptFirst() {
        HeldPause held;
        form_->setPause(held.pause());
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(held.reached());
        QVERIFY(!form_->close());
        QVERIFY(form_->isVisible());
        QVERIFY(link_->isOpen());
        QCOMPARE(control<QProgressBar>("ProgressBar1")->format(),
                 QStringLiteral("%p%, затем окно закроется"));
        // Its whole text is shown, from the start of the job to its end.
        for (const int value : {13, 100}) {
            control<QProgressBar>("ProgressBar1")->setValue(value);
            const QString text = control<QProgressBar>("ProgressBar1")->text();
            QVERIFY2(
                control<QProgressBar>("ProgressBar1")->contentsRect().width() >=
                    control<QProgressBar>("ProgressBar1")->fontMetrics().horizontalAdvance(text),
                qPrintable(text + QStringLiteral(" in %1 px")
                                      .arg(control<QProgressBar>("ProgressBar1")->width())));
        }
        held.letGo();
        QTRY_VERIFY(!form_->isVisible());
        QVERIFY(!form_->printing());
        QCOMPARE(link_->written, bytes(print::encodeJob(4, defaultPrintParts())));
        QCOMPARE(link_->log.last(), QStringLiteral("close"));
    }

    void printShowsTheWaitCursorWhileTheJobRuns() {
        QList<Qt::CursorShape> shapes;
        form_->setPause([&](std::chrono::milliseconds) {
            const QCursor* c = QApplication::overrideCursor();
            shapes << (c ? c->shape() : Qt::ArrowCursor);
        });
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(shapes, (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestWindowJob)
#include "tst_window_job.moc"
