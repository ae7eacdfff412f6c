/*
 * Drives the real main window with simulated keys, clicks, drops and menu commands, and compares
 * what its panels, boxes and files then hold. Before each test row init() builds a fresh TForm1
 * and hands it a FakeLink for the serial port and FakeDialogs for the file and message boxes;
 * tests steer and read both through link_ and dialogs_. Printing runs beside the window, so a test
 * clicks the print button and calls waitForJob() before it looks at the outcome, or holds the job
 * in a pause with HeldPause to look at it midway. A few tests put in the real SerialPort or
 * SystemDialogs, or compare the window with the command line's own run.
 */
#include "clirun.h"
#include "defaultjob.h"
#include "fakedialogs.h"
#include "fakelink.h"
#include "filehelpers.h"
#include "obstacles.h"
#include "typing.h"
#include "waitforjob.h"
#ifndef _WIN32
#include "ptypeer.h"
#endif

#include "app/Unit1.h"
#include "app/brightnessbox.h"
#include "app/dialogs.h"
#include "app/elidinglabel.h"
#include "app/exchangelogwindow.h"
#include "app/portbox.h"
#include "app/preview.h"
#include "app/textbox.h"
#include "cli/cli.h"
#include "print/bytestream.h"
#include "print/serialport.h"
#include "sample/chekfile.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"
#include "services/files.h"
#include "services/messages.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using gui::BrightnessBox;
using gui::ElidingLabel;
using gui::ExchangeLogWindow;
using gui::TextBox;
using gui::TForm1;

namespace {

// Turns a std::string into a type whose contents QCOMPARE prints on a mismatch. The length is
// taken over too, so embedded NUL bytes take part in the comparison.
QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}
// Literals in this source are UTF-8, while the boxes and sample files hold one byte per letter.
// "ИТОГ" is 8 bytes as written here and 4 after the conversion, the same 4 the counter shows.
std::string cp(const char* utf8) {
    return sample::utf8ToCp1251(utf8);
}

// The verdict colours of the check, written as numbers so that a change of colour in the window
// shows up here.
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);

// Records the base colour a widget is given at each palette change.
class PaletteRecorder : public QObject {
  public:
    // The filter goes away with this object, so a recorder on a test's stack stops listening at
    // the end of the test. The widget is only watched, not owned.
    explicit PaletteRecorder(QWidget* widget) : widget_(widget) {
        widget->installEventFilter(this);
    }
    // PaletteChange is sent after the new palette is in place, so reading the widget's palette
    // here gives the new colour. Returning false lets the widget handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::PaletteChange)
            colors << widget_->palette().color(QPalette::Base);
        return false;
    }
    // One entry per palette change, in order. Setting the palette a widget already has sends no
    // event and adds nothing.
    QList<QColor> colors;

  private:
    QWidget* widget_;
};

// Holds the job in the pause after part `part` until the test lets it go, so that the test
// looks at the window while the job runs; the other pauses take no time. Lets go when it goes
// out of scope, and outlives the job it is given to.
class HeldPause {
  public:
    // `part` counts pauses from 1: HeldPause(2) lets the first pause pass at once and holds the
    // second.
    explicit HeldPause(int part = 1) : state_(std::make_shared<State>()) { state_->part = part; }
    // A failing QVERIFY returns from the test early. Releasing here keeps the job from sitting out
    // its whole ten seconds while the form is being taken down.
    ~HeldPause() { letGo(); }
    // A copy would share the state but carry its own letGo_ flag, and the two could release the
    // job twice.
    HeldPause(const HeldPause&) = delete;
    HeldPause& operator=(const HeldPause&) = delete;

    // The returned function holds the shared state by value. It stays callable after this object
    // is gone, which matters because the form keeps the function until cleanup().
    print::Pause pause() const {
        return [state = state_](std::chrono::milliseconds) {
            // The counter is never set back, so exactly one pause is held: with part 2 the calls
            // count 1 (passes), 2 (held), 3 (passes), and a later job is not held at all.
            if (++state->pauses != state->part)
                return;
            // The order matters: first tell the test that the pause is reached, then wait. The
            // other way round the test would wait for a signal that comes only after its own
            // release.
            state->held.release();
            state->go.tryAcquire(1, 10000); // bounded: a job held in the window's thread fails
        };
    }
    // Waits up to ten seconds for the job to arrive in the held pause, and uses up the signal. A
    // second call would find none and time out, so call it once per object.
    [[nodiscard]] bool reached() { return state_->held.tryAcquire(1, 10000); }
    // May be called before the job arrives: the semaphore keeps the permit, and the pause then
    // passes without waiting. The flag makes an explicit call followed by the destructor release
    // once.
    void letGo() {
        if (!std::exchange(letGo_, true))
            state_->go.release();
    }

  private:
    struct State {
        int part = 1;
        // Atomic because the pause function may run in the job's thread while the object itself
        // belongs to the test's thread.
        std::atomic<int> pauses{0};
        QSemaphore held;
        QSemaphore go;
    };
    std::shared_ptr<State> state_;
    // Outside the shared state, since only the test's side reads and writes it.
    bool letGo_ = false;
};

// Text dragged in from another window (the log's, another program's) and let go over `target`:
// the drag enters, moves and drops as the platform delivers it, the drop coming whether or not
// the entry was taken.
void dropText(QWidget* target, const QString& text) {
    // The three events keep a pointer to this object rather than a copy. It stays valid because
    // sendEvent() delivers each event before it returns.
    QMimeData mime;
    mime.setText(text);
    // Event positions are in the target's own coordinates, so the centre of rect() lies inside the
    // widget wherever it stands in the window.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // Sent without a look at whether the enter event was accepted, so a widget that refuses the
    // drag but still handles the drop is caught.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// The caption of the next modal file dialog that opens, which is then cancelled.
class FileDialogCaption : public QObject {
  public:
    // A modal dialog blocks the command that opened it and runs an event loop of its own. The
    // timer fires inside that loop, which is how the test can act while trigger() or a click has
    // not returned yet. The object must therefore exist before the command is given.
    FileDialogCaption() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            // While no modal window is open, or the modal one is no file dialog, the cast gives
            // null and the poll simply comes round again.
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                caption = dialog->windowTitle();
                // The caption is read first, since rejecting ends the dialog's loop. The waiting
                // command then goes on as if the operator had cancelled.
                dialog->reject();
            }
        });
        poll_.start(10);
    }
    QString caption;

  private:
    QTimer poll_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    // Counts from the moment of construction, so paints from before it do not matter. Like
    // PaletteRecorder, it must not swallow the events it sees.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

} // namespace

// QtTest calls init() and cleanup() around every row, not just around every method. No row sees
// texts, colours, fonts or dialog answers left by another.
class TestMainWindow : public QObject {
    Q_OBJECT
  private slots:
    // The raw pointer is taken before the link is moved into the form, because the unique_ptr is
    // null afterwards. Pauses go through the link as well, so its log shows them in order with the
    // opens and closes, as "pause 150", and no test really waits for them.
    void init() {
        form_ = std::make_unique<TForm1>();
        auto link = std::make_unique<FakeLink>();
        link_ = link.get();
        form_->setPause(link_->pause());
        form_->setSerialLink(std::move(link));
        // Clears the queued file names and the recorded errors of the row before. This comes
        // before the new FakeDialogs is given this record.
        dialogs_ = {};
        form_->setDialogs(std::make_unique<FakeDialogs>(dialogs_));
        // This machine's own ports would change the sentences: none unless a test adds them.
        form_->ComboBox1->setFinder([] { return services::mergePorts({}, {}); });
        form_->show();
        // Focus, painting and popup tests need a window that is really on the screen; show() alone
        // only asks for it.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // The form owns the link, so link_ points at nothing valid from here until the next init().
    void cleanup() { form_.reset(); }

    // Each value the window starts with, on a row of its own.
    void stateRightAfterShow_data() {
        // Values of different types are compared as text, so one table can hold them all. The test
        // finds the value by the property's name.
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* property, const QString& expected) {
            QTest::newRow(property) << QString::fromUtf8(property) << expected;
        };
        row("title", QStringLiteral("Талир-100 - ПЕЧАТЬ"));
        row("maximise button", "no");
        row("minimise button", "yes");
        // Reads in pairs, one pair per part: "1 0" is the first button of part 1 chosen, "0 1" the
        // second of part 2. Parts 1 and 3 start tall, parts 2 and 4 normal.
        row("radio buttons checked, 1 to 8", "1 0 0 1 1 0 0 1");
        // The lengths of the four default texts, with 2 counted for each line break.
        row("counters", "17 72 18 96");
        row("texts are the default sample", "yes");
        row("port panel", "");
        row("status panel", "");
        row("port box text", "COM1");
        row("port box entries", "11");
        row("port box last entry", "COM11");
        row("port box editable", "yes");
        row("brightness", "4");
        row("brightness least", "1");
        row("brightness greatest", "8");
        row("menu", QStringLiteral("Образец чека"));
        row("menu command 1", QStringLiteral("Загрузить"));
        row("menu command 2", QStringLiteral("Сохранить"));
        row("port panel width", "50");
        row("Memo1 font fixed pitch", "yes");
        row("Memo1 font pixels", "15");
        row("Memo2 font pixels", "11");
    }
    void stateRightAfterShow() {
        QFETCH(QString, property);
        QFETCH(QString, expected);
        TForm1& f = *form_;
        const auto yes = [](bool b) { return QString::fromLatin1(b ? "yes" : "no"); };
        // The chain returns at the first name that matches. A row whose name is misspelt falls
        // through to "(no such property)" and fails instead of passing unseen.
        const QString actual = [&]() -> QString {
            if (property == "title")
                return f.windowTitle();
            if (property == "maximise button")
                return yes(f.windowFlags() & Qt::WindowMaximizeButtonHint);
            if (property == "minimise button")
                return yes(f.windowFlags() & Qt::WindowMinimizeButtonHint);
            if (property == "radio buttons checked, 1 to 8") {
                QStringList checked;
                for (const QRadioButton* b :
                     {f.RadioButton1, f.RadioButton2, f.RadioButton3, f.RadioButton4,
                      f.RadioButton5, f.RadioButton6, f.RadioButton7, f.RadioButton8})
                    checked << QString::number(b->isChecked());
                return checked.join(u' ');
            }
            if (property == "counters")
                return counters().join(u' ');
            if (property == "texts are the default sample") {
                const TextBox* memos[] = {f.Memo1, f.Memo2, f.Memo3, f.Memo4};
                bool same = true;
                // Keeps an earlier mismatch: once `same` is false, later equal boxes cannot turn
                // it back.
                for (int i = 0; i < 4; ++i)
                    same = same && memos[i]->text() == sample::defaultSample()[i];
                return yes(same);
            }
            if (property == "port panel")
                return f.portPanel->text();
            if (property == "status panel")
                return f.statusPanel->text();
            if (property == "port box text")
                return f.ComboBox1->currentText();
            if (property == "port box entries")
                return QString::number(f.ComboBox1->count());
            if (property == "port box last entry")
                return f.ComboBox1->itemText(f.ComboBox1->count() - 1);
            if (property == "port box editable")
                return yes(f.ComboBox1->isEditable());
            if (property == "brightness")
                return QString::number(f.SpinEdit1->value());
            if (property == "brightness least")
                return QString::number(f.SpinEdit1->minimum());
            if (property == "brightness greatest")
                return QString::number(f.SpinEdit1->maximum());
            if (property == "menu")
                return f.N1->title();
            if (property == "menu command 1")
                return f.N2->text();
            if (property == "menu command 2")
                return f.N3->text();
            if (property == "port panel width")
                return QString::number(f.portPanel->width());
            if (property == "Memo1 font fixed pitch")
                return yes(f.Memo1->font().fixedPitch());
            if (property == "Memo1 font pixels")
                return QString::number(f.Memo1->font().pixelSize());
            if (property == "Memo2 font pixels")
                return QString::number(f.Memo2->font().pixelSize());
            return QStringLiteral("(no such property)");
        }();
        QCOMPARE(actual, expected);
    }

    // Positions are relative to the parent widget, which is why Memo1 and Memo4 share (16, 48):
    // each sits in its own group box. A width of 0 means that the row does not fix the size.
    void controlsStandWhereTheLayoutPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("text");
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(16, 40, 257, 185) << "1 часть чека";
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(16, 232, 257, 241) << "2 часть чека";
        QTest::newRow("GroupBox3") << "GroupBox3" << QRect(280, 40, 249, 185) << "3 часть чека";
        QTest::newRow("GroupBox4") << "GroupBox4" << QRect(280, 232, 249, 241) << "4 часть чека";
        QTest::newRow("RadioButton3")
            << "RadioButton3" << QRect(16, 24, 113, 17) << "шрифт высокий";
        QTest::newRow("RadioButton8")
            << "RadioButton8" << QRect(128, 24, 113, 17) << "шрифт обычный";
        QTest::newRow("Memo1") << "Memo1" << QRect(16, 48, 193, 97) << "";
        QTest::newRow("Memo4") << "Memo4" << QRect(16, 48, 193, 153) << "";
        QTest::newRow("Button5") << "Button5" << QRect(552, 48, 75, 25) << "Проверить";
        QTest::newRow("ComboBox1") << "ComboBox1" << QRect(552, 208, 73, 21) << "";
        QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(589, 264, 44, 22) << "";
        QTest::newRow("Button1") << "Button1" << QRect(544, 328, 89, 25) << "Печать";
        // The three letters are written as code points because their Cyrillic shapes look like
        // Latin "COM". Typed plainly, a mix-up of the two would not be seen in the source.
        QTest::newRow("Label20 with Cyrillic СОМ")
            << "Label20" << QRect(560, 184, 0, 13) << "\u0421\u041E\u041C порт";
        QTest::newRow("Label13, two blanks")
            << "Label13" << QRect(16, 208, 0, 13) << "Количество символов  -";
        QTest::newRow("Label4, two blanks")
            << "Label4" << QRect(536, 264, 49, 26) << "Яркость  печати";
        QTest::newRow("Label18") << "Label18" << QRect(280, 16, 0, 13)
                                 << "В строке не более 16 символов";
    }
    void controlsStandWhereTheLayoutPutsThem() {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(QString, text);
        // Finds the widget by its object name anywhere below the form, so a renamed or missing
        // control fails at the QVERIFY below.
        auto* w = form_->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), rect.topLeft());
        if (rect.width() > 0)
            QCOMPARE(w->size(), rect.size());
        else // a label grows to its text, never shrinks below it
            QVERIFY(w->width() >= w->sizeHint().width());
        // At most one of the three casts succeeds. For a text box, the port box or the brightness
        // box none does, and the empty text in those rows is not compared.
        if (auto* l = qobject_cast<QLabel*>(w))
            QCOMPARE(l->text(), text);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(b->text(), text);
        if (auto* g = qobject_cast<QGroupBox*>(w))
            QCOMPARE(g->title(), text);
    }

    // The controls stand at fixed places. The first size asked for, 300 by 200, is less than the
    // button's own x of 544, the second is larger than the layout; neither may move the button.
    void resizingKeepsControlsInPlace() {
        // mapTo() gives the place within the whole window, while pos() below is relative to the
        // button's parent. The two checks use different origins.
        const QPoint before = form_->Button1->mapTo(form_.get(), QPoint());
        form_->resize(300, 200);
        QTest::qWait(0);
        QCOMPARE(form_->Button1->pos(), QPoint(544, 328));
        form_->resize(900, 700);
        QCOMPARE(form_->Button1->mapTo(form_.get(), QPoint()), before);
    }

    void focusOrder() {
        TForm1& f = *form_;
        f.Button5->setFocus();
        // The editors inside the combo and spin boxes stand for their boxes.
        const auto owner = [](QWidget* w) {
            // The parent counts only if it is a combo or spin box. Any other widget stands for
            // itself, whatever it sits in.
            QWidget* p = w->parentWidget();
            return qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ? p : w;
        };
        QList<QWidget*> visited;
        // The focus chain is a ring, so the loop ends by the number of controls found, not at an
        // end of the chain. It collects more than the five it compares.
        for (QWidget* w = f.Button5; visited.size() < 8; w = w->nextInFocusChain()) {
            // Passes over widgets that take no focus or are hidden. A box and its inner editor
            // follow one another in the chain and map to the same owner, so the comparison with
            // the last entry keeps them from counting twice.
            if (w->focusPolicy() != Qt::NoFocus && w->isVisible() &&
                (visited.isEmpty() || visited.last() != owner(w)))
                visited << owner(w);
        }
        QCOMPARE(visited.mid(0, 5),
                 (QList<QWidget*>{f.Button5, f.ComboBox1, f.SpinEdit1, f.Button1, f.RadioButton1}));
    }

    // The keyboard and the accessibility tree: every stop of the Tab cycle, the arrows between
    // a part's two font buttons, a paste into the brightness field, and the values a screen
    // reader hears.
    void tabCycleStopsAtEveryControlInLayoutOrder_data() {
        QTest::addColumn<bool>("tallFirst"); // parts 1 and 3 tall, 2 and 4 normal
        QTest::newRow("fonts as shown: tall, normal, tall, normal") << true;
        QTest::newRow("fonts the other way: normal, tall, normal, tall") << false;
    }
    void tabCycleStopsAtEveryControlInLayoutOrder() {
        QFETCH(bool, tallFirst);
        TForm1& f = *form_;
        // Without an active window QApplication::focusWidget() is null, and the key presses below
        // would have no receiver.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        if (!tallFirst) {
            // Checking one button unchecks its partner in the same part, so these four turn all
            // four parts round.
            for (QRadioButton* b : {f.RadioButton2, f.RadioButton3, f.RadioButton6, f.RadioButton7})
                b->setChecked(true);
        }
        // Button5 stands at both ends to close the ring: 13 entries, reached with 12 key presses.
        // Of each pair of font buttons just the checked one is a stop, hence the choice by
        // tallFirst.
        const QList<QWidget*> cycle = {
            f.Button5,
            f.ComboBox1,
            f.SpinEdit1,
            f.Button1,
            tallFirst ? f.RadioButton1 : f.RadioButton2,
            f.Memo1,
            tallFirst ? f.RadioButton4 : f.RadioButton3,
            f.Memo2,
            tallFirst ? f.RadioButton5 : f.RadioButton6,
            f.Memo3,
            tallFirst ? f.RadioButton8 : f.RadioButton7,
            f.Memo4,
            f.Button5,
        };
        f.Button5->setFocus();
        QList<QWidget*> forward = {focused()};
        for (qsizetype i = 1; i < cycle.size(); ++i) {
            // The key goes to whatever holds the focus at that moment, so a control that swallowed
            // Tab would show up as a repeated name.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focused();
        }
        // Compared by object name, so that a failure tells which control came at the wrong place,
        // not two addresses.
        QCOMPARE(names(forward), names(cycle));
        // The forward walk ended on Button5 again, so the backward one starts there. Reversed, it
        // must give the same list.
        QList<QWidget*> backward = {focused()};
        for (qsizetype i = 1; i < cycle.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << focused();
        }
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(names(backward), names(cycle));
    }

    // With two buttons in a part every arrow leads to the other one: Left on the first wraps round
    // to the second just as Right does. The key travels as an int and is cast back in the test.
    void arrowKeysMoveBetweenAPartsTwoButtons_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("memo");
        QTest::newRow("Right on RadioButton1")
            << "RadioButton1" << int(Qt::Key_Right) << "RadioButton2"
            << "Memo1";
        QTest::newRow("Left on RadioButton1")
            << "RadioButton1" << int(Qt::Key_Left) << "RadioButton2"
            << "Memo1";
        QTest::newRow("Up on RadioButton1") << "RadioButton1" << int(Qt::Key_Up) << "RadioButton2"
                                            << "Memo1";
        QTest::newRow("Down on RadioButton1")
            << "RadioButton1" << int(Qt::Key_Down) << "RadioButton2"
            << "Memo1";
        QTest::newRow("Up on RadioButton4") << "RadioButton4" << int(Qt::Key_Up) << "RadioButton3"
                                            << "Memo2";
        QTest::newRow("Down on RadioButton8")
            << "RadioButton8" << int(Qt::Key_Down) << "RadioButton7"
            << "Memo4";
        QTest::newRow("Right on RadioButton8")
            << "RadioButton8" << int(Qt::Key_Right) << "RadioButton7"
            << "Memo4";
    }
    void arrowKeysMoveBetweenAPartsTwoButtons() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        QFETCH(QString, memo);
        TForm1& f = *form_;
        QVERIFY(QTest::qWaitForWindowActive(&f));
        auto* start = f.findChild<QRadioButton*>(from);
        auto* target = f.findChild<QRadioButton*>(to);
        QVERIFY(start && target);
        const QList<QRadioButton*> all = {f.RadioButton1, f.RadioButton2, f.RadioButton3,
                                          f.RadioButton4, f.RadioButton5, f.RadioButton6,
                                          f.RadioButton7, f.RadioButton8};
        QList<bool> expected;
        // Worked out before the key press. From "1 0 0 1 1 0 0 1" with RadioButton1 as start and
        // RadioButton2 as target it gives "0 1 0 1 1 0 0 1": the target on, the start off, the
        // rest as they were.
        for (QRadioButton* b : all)
            expected << (b == target || (b != start && b->isChecked()));
        start->setFocus();
        QTest::keyClick(start, static_cast<Qt::Key>(key));
        // The arrow has to move the focus as well as the check mark; the Tab presses below start
        // from the target.
        QCOMPARE(focused(), target);
        QList<bool> checked;
        for (QRadioButton* b : all)
            checked << b->isChecked();
        QCOMPARE(checked, expected); // the other parts keep their choice
        // The newly checked button is now the part's one Tab stop, both ways.
        QTest::keyClick(target, Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), memo);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), target);
    }

    // A paste gets past the filter that stops typed letters, so the field can hold text that is no
    // number. It is judged as a whole: "3x" counts as 1, not as 3.
    void brightnessFieldTakesAPasteUnfiltered_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("value");
        QTest::newRow("abc counts as 1") << "abc" << 1;
        QTest::newRow("6") << "6" << 6;
        QTest::newRow("12 becomes 8") << "12" << 8;
        QTest::newRow("3x counts as 1") << "3x" << 1;
    }
    void brightnessFieldTakesAPasteUnfiltered() {
        QFETCH(QString, pasted);
        QFETCH(int, value);
        BrightnessBox* spin = form_->SpinEdit1;
        spin->setFocus();
        spin->selectAll();
        paste(spin, pasted);
        // While the field keeps the focus the pasted text stands untouched. The value is settled
        // when the focus leaves, which the next line brings about.
        QCOMPARE(spin->text(), pasted);
        form_->Button5->setFocus();
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->text(), QString::number(value));
    }

    void screenReadersHearTheCountersAndStatusAsTheyChange() {
        TForm1& f = *form_;
        const auto name = [](QWidget* w) {
            // Qt owns and caches the interface it returns, so the test must not delete it.
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        const auto description = [](QWidget* w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
        };
        QCOMPARE((QStringList{name(f.Label7), name(f.Label8), name(f.Label9), name(f.Label10)}),
                 (QStringList{"17", "72", "18", "96"}));
        QCOMPARE(description(f.Label10), QStringLiteral("4 часть чека: количество символов"));
        QCOMPARE(description(f.portPanel), QStringLiteral("Порт"));
        QCOMPARE(description(f.statusPanel), QStringLiteral("Состояние"));

        f.Memo3->setFocus();
        f.Memo3->moveCursor(QTextCursor::End);
        // One letter at the end takes the counter of part 3 from 18 to 19. This shows that the
        // spoken name follows the label and is not fixed at the start.
        typeText(f.Memo3, QStringLiteral("Ы"));
        // The angle brackets would vanish if the panel or its accessible name took the text for
        // rich text.
        f.ComboBox1->setEditText(QStringLiteral("/dev/a<b>"));
        QTest::mouseClick(f.Button1, Qt::LeftButton);
        QVERIFY(waitForJob(f));

        QCOMPARE(name(f.Label9), QStringLiteral("19"));
        QCOMPARE(name(f.portPanel), QStringLiteral("/dev/a<b>")); // read as shown, no markup
        QCOMPARE(name(f.statusPanel), QStringLiteral("Чек направлен на печать."));
    }

    void editingUpdatesCounterAndStatus() {
        TForm1& f = *form_;
        f.Memo3->setFocus();
        f.Memo3->selectAll();
        // Deleting the selected text brings the counter to 0, and any edit turns the status into
        // the request to check the caret.
        QTest::keyClick(f.Memo3, Qt::Key_Delete);
        QCOMPARE(f.Label9->text(), QStringLiteral("0"));
        QCOMPARE(f.statusPanel->text(), QStringLiteral("Проверь положение курсора."));
        typeText(f.Memo3, QStringLiteral("ИТОГ"));
        QCOMPARE(f.Label9->text(), QStringLiteral("4"));
        QTest::keyClick(f.Memo3, Qt::Key_Return);
        QCOMPARE(f.Label9->text(), QStringLiteral("6")); // a line break counts 2
        // Just the third counter moved: 4 letters and a line break of 2 make 6.
        QCOMPARE(counters(), (QStringList{"17", "72", "6", "96"}));
        f.Memo2->setFocus();
        f.Memo2->moveCursor(QTextCursor::End);
        // The last thing in part 2 is a line break, so one Backspace takes away 2 of the 72
        // characters.
        QTest::keyClick(f.Memo2, Qt::Key_Backspace);
        QCOMPARE(f.Label8->text(), QStringLiteral("70"));
    }

    // Typed Latin letters become capitals in part 1 alone. Cyrillic letters and digits pass
    // unchanged there, and the other parts take everything as typed.
    void keyFilterOfPartOne_data() {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("b into part 1") << 1 << "b"
                                       << "B";
        QTest::newRow("abz09 into part 1") << 1 << "abz09"
                                           << "ABZ09";
        QTest::newRow("Cyrillic б into part 1") << 1 << "б"
                                                << "б";
        QTest::newRow("capital B into part 1") << 1 << "B"
                                               << "B";
        QTest::newRow("b into part 2") << 2 << "b"
                                       << "b";
        QTest::newRow("b into part 4") << 4 << "b"
                                       << "b";
    }
    void keyFilterOfPartOne() {
        QFETCH(int, part);
        QFETCH(QString, typed);
        QFETCH(QString, inserted);
        // Parts are numbered from 1 in the rows and the messages, while the array counts from 0.
        TextBox* memo = memos()[part - 1];
        memo->setFocus();
        memo->setText("");
        typeText(memo, typed);
        // The expected text is UTF-8 after toStdString() and has to be converted like the box's
        // own bytes. "б" is then one byte on both sides.
        QCOMPARE(bytes(memo->text()), bytes(sample::utf8ToCp1251(inserted.toStdString())));
    }

    void pasteIntoPartOneIsNotFiltered() {
        form_->Memo1->setText("");
        // Only key presses are turned into capitals. A paste keeps its small letters and still
        // moves the counter.
        paste(form_->Memo1, QStringLiteral("abc"));
        QCOMPARE(bytes(form_->Memo1->text()), QByteArray("abc"));
        QCOMPARE(form_->Label7->text(), QStringLiteral("3"));
    }

    void choosingAPortShowsItAndEmptiesTheStatus() {
        // A text of the test's own, so that an empty panel afterwards proves the choice cleared
        // it; the panel starts out empty anyway.
        form_->statusPanel->setText(QStringLiteral("x"));
        form_->ComboBox1->setCurrentIndex(2);
        QCOMPARE(form_->portPanel->text(), QStringLiteral("COM3"));
        QCOMPARE(form_->statusPanel->text(), QString());
        QVERIFY(link_->log.isEmpty()); // nothing printed
    }

    // Typed characters are filtered one by one, and the remaining text is settled on leaving. In
    // "7x" the letter is refused and 7 is left, while "2.5" and "-3" get into the field and then
    // count as 1.
    void brightnessFieldClampsTypedValues_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("5") << "5" << 5;
        QTest::newRow("0 becomes 1") << "0" << 1;
        QTest::newRow("9 becomes 8") << "9" << 8;
        QTest::newRow("12 becomes 8") << "12" << 8;
        QTest::newRow("-3 becomes 1") << "-3" << 1;
        QTest::newRow("2.5 is no whole number: 1") << "2.5" << 1;
        QTest::newRow("letters are refused: 7") << "7x" << 7;
        QTest::newRow("empty counts as 1") << "" << 1;
    }
    void brightnessFieldClampsTypedValues() {
        QFETCH(QString, typed);
        QFETCH(int, value);
        BrightnessBox* spin = form_->SpinEdit1;
        spin->setFocus();
        spin->selectAll();
        // Empties the field first, so the typed text stands alone. In the last row nothing is
        // typed and the field is left empty.
        QTest::keyClick(spin, Qt::Key_Delete);
        typeText(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return); // refused: Enter does nothing here
        form_->Button5->setFocus();            // leaving the field settles the value
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->text(), QString::number(value));
    }

    void arrowsStepWithinRange() {
        BrightnessBox* spin = form_->SpinEdit1;
        spin->setFocus();
        // The brightness starts at 4, so four presses reach 8 and the last two must not go past it
        // or wrap round to 1.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 8);
    }

    void printButtonSendsTheSampleAsTheControlsHoldIt() {
        TForm1& f = *form_;
        // The job must use what the controls hold at the click, so both are changed from their
        // starting values first.
        f.RadioButton2->setChecked(true); // part 1 normal now
        f.SpinEdit1->setValue(8);
        QTest::mouseClick(f.Button1, Qt::LeftButton);
        QVERIFY(waitForJob(f));
        QCOMPARE(f.statusPanel->text(), QStringLiteral("Чек направлен на печать."));
        QCOMPARE(f.portPanel->text(), QStringLiteral("COM1"));
        // The port is closed before it is given a name and opened, so a link left open from before
        // cannot keep its old port.
        QCOMPARE(link_->log.mid(0, 3), (QStringList{"close", "name COM1", "open"}));
        // The explicit length of 4 is needed because the third byte is zero: built from the plain
        // literal, the array would end after two bytes.
        QCOMPARE(link_->written.left(4), QByteArray("\x07\x04\x00\x11", 4));
        // 150 ms for each line a part's box shows: one line in parts 1 and 3, four lines in part
        // 2, which makes 600. No pause follows part 4.
        QCOMPARE(link_->log.filter(QStringLiteral("pause")),
                 (QStringList{"pause 150", "pause 600", "pause 150"}));
        // The port is released as soon as the job is over, so another program can have it between
        // two receipts.
        QVERIFY(!link_->isOpen());
    }

    void printUsesATypedPortNameAsTyped() {
        form_->ComboBox1->setEditText(QStringLiteral("/dev/ttyUSB0"));
        // The panel follows the box while the name is being edited, before anything is printed.
        QCOMPARE(form_->portPanel->text(), QStringLiteral("/dev/ttyUSB0"));
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QVERIFY(link_->log.contains(QStringLiteral("name /dev/ttyUSB0")));
    }

    void printToAPortThatCannotBeOpened() {
        // Makes the link refuse to open. The job must end with the fixed sentence followed by a
        // reason, and without a single byte sent.
        link_->opens = false;
        form_->ComboBox1->setCurrentIndex(3);
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QVERIFY(form_->statusPanel->text().startsWith(
            QStringLiteral("Невозможно подключить СОМ порт. ")));
        QCOMPARE(form_->portPanel->text(), QStringLiteral("COM4"));
        // The tool tip holds the port's name on its first line and the reason behind it.
        QVERIFY(form_->portPanel->toolTip().startsWith(QStringLiteral("COM4\n")));
        QVERIFY(link_->written.isEmpty());
    }

    // The reason after the fixed sentence, as the status panel shows it.
    void statusNamesTheReasonOfEachKind_data() {
        using Kind = print::LinkError::Kind;
        // The kind goes through the table as an int and is cast back in the test, so this file
        // needs no meta-type declaration for it.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("holderPid");
        QTest::addColumn<QString>("status");
        const QString refused = QStringLiteral("Невозможно подключить СОМ порт. ");
        const QString failed =
            QStringLiteral("Сбой передачи на СОМ порт (1 часть), чек не напечатан. ");
        // Every kind's sentence is tested with the messages; here, that the window shows
        // a refusal and a failure midway whole, in the panel and in its tool tip.
        QTest::newRow("busy, holder 4242 minicom")
            << false << int(Kind::Busy) << "" << 4242
            << refused + "Порт /dev/ttyS3 занят программой minicom (PID 4242): закройте её и "
                         "повторите печать.";
        QTest::newRow("gone while sending")
            << true << int(Kind::Gone) << "" << 0
            << failed + "Устройство /dev/ttyS3 отключилось: проверьте кабель и питание принтера.";
    }
    void statusNamesTheReasonOfEachKind() {
        QFETCH(bool, opens);
        QFETCH(int, kind);
        QFETCH(QString, group);
        QFETCH(int, holderPid);
        QFETCH(QString, status);
        link_->opens = opens;
        // One flag picks the way to fail: a link that opens breaks after 5 bytes, which is still
        // inside part 1 with its 17 characters. For a link that refuses, -1 asks for no write
        // failure.
        link_->failWriteAfter = opens ? 5 : -1;
        link_->error.kind = static_cast<print::LinkError::Kind>(kind);
        // Neither this code nor the system's message turns up in the expected sentences: for a
        // busy port or a lost device the window words the reason itself.
        link_->error.code = 71;
        link_->error.systemMessage = "Protocol error";
        link_->error.path = "/dev/ttyS3";
        link_->error.group = group.toStdString();
        link_->error.holderPid = holderPid;
        // Set in both rows, though only the busy one names a holder. The sentence for a lost
        // device must leave it out.
        link_->error.holderCommand = "minicom";
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(form_->statusPanel->text(), status);
        QCOMPARE(form_->statusPanel->toolTip(), status); // whole, where the panel cuts it
    }

#ifndef _WIN32
    // A line made for trying without hardware prints from the window like a port: its maker is
    // the far end, no holder.
    void printsToALineMadeByAnotherProgram_data() {
        addNullModemRows(); // socat's null-modem pair, a Python program's openpty()
    }
    void printsToALineMadeByAnotherProgram() {
        FETCH_NULL_MODEM(line);
        // The real port takes the place of the fake one. link_ is cleared because the form no
        // longer uses the link it points to.
        form_->setSerialLink(std::make_unique<print::SerialPort>());
        link_ = nullptr;
        // The pause function from init() belongs to the fake link, so it has to be replaced
        // together with it. This one does not wait at all.
        form_->setPause([](std::chrono::milliseconds) {});
        form_->ComboBox1->setEditText(line.port());
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек направлен на печать."));
        // The expected stream is encoded afresh from the default parts and 4, the brightness the
        // window starts with. Its size tells how many bytes to wait for at the far end.
        const QByteArray stream = bytes(print::encodeJob(4, defaultPrintParts()));
        QCOMPARE(line.received(stream.size()), stream);
    }
#endif

    void printOfAPartTooLongForTheLengthByte() {
        // 300 characters do not fit into one byte, whose greatest value is 255. The job is refused
        // before the port is opened, so no part of the receipt goes out.
        form_->Memo4->setText(std::string(300, 'x'));
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(form_->statusPanel->text(),
                 QStringLiteral("В 4 части чека более 255 символов, чек не отправлен."));
        QVERIFY(!link_->log.contains("open"));
    }

    void printThatFailsMidwayIsNotReportedAsSent() {
        // The link breaks once bytes are already out. The status must then speak of the failure,
        // and the port must be closed as after a good job.
        link_->failWriteAfter = 50;
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QVERIFY(form_->statusPanel->text().startsWith(QStringLiteral("Сбой передачи")));
        QVERIFY(!link_->isOpen());
    }

    // A part passes when its caret stands at the end of a text that ends in a line break. All four
    // are checked at both extremes.
    void checkWithCaretsAtTheStartAndAtTheEnd() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::Start);
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kRed, kRed, kRed, kRed}));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Исправь положение курсора."));
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kLime, kLime, kLime, kLime}));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек готов к печати."));
        // A misplaced caret is told by colour and status alone; message boxes are kept for other
        // findings.
        QVERIFY(dialogs_.errors.isEmpty());
        // Colours stay while the operator edits; only the next check changes them.
        typeText(form_->Memo2, QStringLiteral("x"));
        QCOMPARE(colors()[1], kLime);
    }

    // Every box is set to the normal colour before its verdict, so a verdict never rests on
    // a colour left from the check before.
    void checkResetsEachColourBeforeItsVerdict() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        QTest::mouseClick(form_->Button5, Qt::LeftButton); // all lime now
        // Starts recording after the first check, with the box already lime. Without the change to
        // the normal colour in between, the second check would set lime on lime and the list would
        // be empty.
        PaletteRecorder recorder(form_->Memo2);
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(recorder.colors, (QList<QColor>{TextBox::normalColor(), kLime}));
    }

    void checkColoursEachPartByItsOwnCaret() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        // Part 3 fails by its caret and part 4 by its text, while parts 1 and 2 keep their own
        // good verdict.
        form_->Memo3->moveCursor(QTextCursor::Start);
        form_->Memo4->setText(cp("СПАСИБО")); // no final line break: can never pass
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kLime, kLime, kRed, kRed}));
    }

    void checkWithASelectionTakesItsStart() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        // selectAll() leaves the caret itself at the end of the text and the anchor at 0. Red
        // shows that the start of the selection counts, not the caret.
        form_->Memo1->selectAll(); // the selection starts at 0
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(colors()[0], kRed);
        QTextCursor c = form_->Memo1->textCursor();
        // characterCount() includes the final paragraph mark that Qt adds to every document, so
        // the last place a cursor can stand is one less.
        c.setPosition(c.document()->characterCount() - 1);
        // Moving with the anchor kept, but to the same place, gives an empty selection at the end.
        // Its start is then the end of the text, and the check passes.
        c.setPosition(c.document()->characterCount() - 1, QTextCursor::KeepAnchor);
        form_->Memo1->setTextCursor(c);
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(colors()[0], kLime);
    }

    void checkOfATextEndingInTwoLineBreaks() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        // Set after the carets were moved, so the verdict rests on where setText() itself leaves
        // the caret. An empty last line must not spoil it.
        form_->Memo2->setText("AB\r\n\r\n");
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(colors()[1], kLime);
    }

    // The limits from both sides: 2 and 254 characters pass, 1 and 255 do not. Printing alone
    // refuses only above 255. The message for part 2 begins with "Во", the others with "В".
    void checkOfPartLengths_data() {
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        QTest::newRow("part 2 of 1") << 2 << 1 << "Во 2 части чека менее 2 символов!";
        QTest::newRow("part 1 of 0") << 1 << 0 << "В 1 части чека менее 2 символов!";
        QTest::newRow("part 3 of 2 passes") << 3 << 2 << "";
        QTest::newRow("part 4 of 254 passes") << 4 << 254 << "";
        QTest::newRow("part 4 of 255") << 4 << 255 << "В 4 части чека более 254 символа !";
    }
    void checkOfPartLengths() {
        QFETCH(int, part);
        QFETCH(int, length);
        QFETCH(QString, error);
        form_->statusPanel->setText(QStringLiteral("before"));
        // The length includes the final line break: 254 becomes 252 letters and CR LF, and 2 is
        // the line break alone. Below 2 there is no room for one, but those rows fail by their
        // length anyway.
        std::string text(static_cast<std::size_t>(length), 'x');
        if (length >= 2)
            text.replace(text.size() - 2, 2, "\r\n");
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        memos()[part - 1]->setText(text);
        // Set once more because the setText() above counts as an edit and may change the status.
        // Only a text written after it can prove that the check left the panel alone.
        form_->statusPanel->setText(QStringLiteral("before"));
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        if (error.isEmpty()) {
            QVERIFY(dialogs_.errors.isEmpty());
            QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек готов к печати."));
            return;
        }
        // The fake dialogs record a box as its title, a bar and its message.
        QCOMPARE(dialogs_.errors, QStringList{"Error|" + error});
        // Nothing else happens: colours and status stay.
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("before"));
        for (const QColor& c : colors())
            QCOMPARE(c, TextBox::normalColor());
    }

    // Parts 1 and 3 are both too short. One box for the first of them is shown, and the check ends
    // there.
    void onlyTheFirstFailingPartIsReported() {
        form_->Memo1->setText("x");
        form_->Memo3->setText("");
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(dialogs_.errors, QStringList{"Error|В 1 части чека менее 2 символов!"});
    }

    // Quotes, dashes and dots pasted from a word processor are device capitals (0x80..0x9F):
    // told after the length test and before the caret's verdict, the bytes kept as pasted.
    void checkTellsOfCharactersThatPrintAsOtherLetters_data() {
        QTest::addColumn<bool>("part2CaretAtStart");
        QTest::addColumn<bool>("part3Empty");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QString>("status"); // "%1": the report
        // Part 1 is red although its caret is in place, because of the characters in it. The
        // status then holds the report alone, without the sentence about the caret.
        QTest::newRow("carets in place")
            << false << false << QList<QColor>{kRed, kLime, kLime, kLime} << "%1";
        // With a misplaced caret in another part both findings are told, the caret's sentence
        // first.
        QTest::newRow("part 2's caret at the start")
            << true << false << QList<QColor>{kRed, kRed, kLime, kLime}
            << "Исправь положение курсора. %1";
        // A length fault ends the check before the characters are looked at: no report, no
        // colours, and the status stays.
        QTest::newRow("part 3 empty: the length test alone")
            << false << true << QList<QColor>(4, TextBox::normalColor()) << "before";
    }
    void checkTellsOfCharactersThatPrintAsOtherLetters() {
        QFETCH(bool, part2CaretAtStart);
        QFETCH(bool, part3Empty);
        QFETCH(QList<QColor>, colours);
        QFETCH(QString, status);
        form_->Memo1->setText("");
        // The pasted line ends in a bare "\n", and the box gives it back as CR LF, as the byte
        // comparison at the end shows.
        paste(form_->Memo1, QStringLiteral("“ОБРАЗЕЦ” – …\n"));
        // The carets are placed after the paste. Emptying part 3 comes later still, as its length
        // alone decides that row.
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        if (part2CaretAtStart)
            form_->Memo2->moveCursor(QTextCursor::Start);
        if (part3Empty)
            form_->Memo3->setText("");
        form_->statusPanel->setText(QStringLiteral("before"));
        QTest::mouseClick(form_->Button5, Qt::LeftButton);

        const QString report = QStringLiteral(
            "В 1 части чека принтер напечатает другие буквы: в строке 1 «У» вместо «“», «Ф» "
            "вместо «”», «Ц» вместо «–», «Е» вместо «…». Замените эти символы.");
        // The two boxes differ in their title: the length test uses "Error", the report of the
        // characters uses the window's title.
        QCOMPARE(dialogs_.errors, QStringList{part3Empty ? "Error|В 3 части чека менее 2 символов!"
                                                         : TForm1::title() + u'|' + report});
        QCOMPARE(colors(), colours);
        // The status of the last row has no "%1", and arg() then leaves the text as it is.
        QCOMPARE(form_->statusPanel->text(), status.arg(report));
        QCOMPARE(bytes(form_->Memo1->text()), QByteArray("\x93\xCE\xC1\xD0\xC0\xC7\xC5\xD6\x94 "
                                                         "\x96 \x85\r\n"));
    }

    void saveAndLoadTheDefaultSample() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sample.chek"));
        // Names are handed out in the order in which dialogs open: the save takes the first, the
        // load the second.
        dialogs_.nextFileNames = {path, path};
        form_->N3->trigger();
        QCOMPARE(readFile(path), bytes(sample::writeChek(sample::defaultSample())));
        QVERIFY(dialogs_.errors.isEmpty());

        // The font and all texts are changed between save and load, so the load has to bring back
        // the texts and leave the font alone.
        form_->RadioButton2->setChecked(true);
        for (TextBox* m : memos())
            m->setText("changed");
        form_->N2->trigger();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(bytes(memos()[i]->text()), bytes(sample::defaultSample()[i]));
        QCOMPARE(counters(), (QStringList{"17", "72", "18", "96"}));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек готов к печати."));
        QVERIFY(form_->RadioButton2->isChecked()); // font choices are not in the file
        // Every caret stands behind the last line: the check passes as it is.
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kLime, kLime, kLime, kLime}));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек готов к печати."));
    }

    void everyByteSurvivesASaveAndALoadThroughTheWindow() {
        std::string line;
        // CR and LF are left out since they would split the line. 254 bytes remain, the zero byte
        // among them; two such lines with their breaks make 512, the number the counter must show.
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != '\n')
                line += static_cast<char>(b);
        }
        const std::string text = line + "\r\n" + line + "\r\n";
        form_->Memo3->setText(text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("all.chek"));
        dialogs_.nextFileNames = {path, path};
        form_->N3->trigger();
        form_->Memo3->setText("");
        form_->N2->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
        QCOMPARE(bytes(form_->Memo3->text()), bytes(text));
        QCOMPARE(form_->Label9->text(), QString::number(text.size()));
    }

    // Qt's own file dialog says "Folder", "2 байты", "1,50 KiB" and the date in the system's
    // locale; every column is Russian.
    void fileDialogColumnsAreRussian() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("папка")));
        // The sizes call for the different Russian forms: 1 байт, 2 байта, 5 байт. 1536 bytes are
        // one and a half times 1024 and must read "1,5 КБ" with a comma.
        const std::pair<const char*, int> files[] = {
            {"one.chek", 1}, {"two.chek", 2}, {"five.chek", 5}, {"big.chek", 1536}};
        for (const auto& [name, size] : files) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
        const auto dialog = makeFileDialog(form_.get(), texts::loadSampleCaption(),
                                           dir.filePath(QStringLiteral("one.chek")),
                                           form_->OpenDialog1.filter, QFileDialog::AcceptOpen);
        dialog->show();
        // "treeView" is the object name of the detail view inside Qt's own dialog. A native dialog
        // would have no such child, and the test would stop at the QVERIFY.
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        const auto cell = [&](int row, int column) {
            return view->model()
                ->index(row, column, view->rootIndex())
                .data(Qt::DisplayRole)
                .toString();
        };
        // The file model reads the folder in the background, so the rows come in late. Five are
        // expected: four files and a folder.
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()), 5, 5000);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QStringList rows; // name, size, and a folder's type (a file's is its MIME comment)
        for (int row = 0; row < 5; ++row) {
            // The name shown in the row leads back to the file on disk, whose time gives the
            // expected date. The test thus does not depend on the order of the rows.
            const QFileInfo info(QDir(dir.path()).filePath(cell(row, 0)));
            rows << cell(row, 0) + u'|' + cell(row, 1) + u'|' + (info.isDir() ? cell(row, 2) : "");
            QCOMPARE(cell(row, 3), russian.toString(info.lastModified(), QLocale::ShortFormat));
        }
        // Sorted because the order in the view is not what is tested here.
        rows.sort();
        QCOMPARE(rows, (QStringList{"big.chek|1,5 КБ|", "five.chek|5 байт|", "one.chek|1 байт|",
                                    "two.chek|2 байта|", "папка||Папка"}));
    }

    void fileDialogsStartWhereTheyLeftOff() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a"));
        // The first dialog is answered with a path and the later ones are cancelled. Three of the
        // four answers are used.
        dialogs_.nextFileNames = {path, std::nullopt, std::nullopt, std::nullopt};
        form_->N3->trigger();
        form_->N3->trigger();
        form_->N2->trigger();
        QVERIFY(QFile::exists(path)); // no extension added
        const QString filter = QStringLiteral("|Образец чека (*.chek)");
        // Save and load remember their places separately: the second save starts from the file
        // just saved, while the first load still starts from the bare pattern.
        QCOMPARE(dialogs_.startNames,
                 (QStringList{"*.chek" + filter, path + filter, "*.chek" + filter}));
    }

    void savingAPartOneLineWithoutBreak() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("one.chek"));
        form_->Memo3->setText(cp("ИТОГ"));
        dialogs_.nextFileNames = {path, path};
        form_->N3->trigger();
        // In the file a part is a count, its lines and an empty line, the count being one more
        // than the lines. One line thus gives 2, and the 7 after it opens part 4 with its six
        // lines.
        QVERIFY(readFile(path).contains(bytes(cp("\r\n2\r\nИТОГ\r\n\r\n7\r\n"))));
        form_->N2->trigger();
        // The file holds lines, not line breaks, so the text comes back with the break it did not
        // have when it was saved.
        QCOMPARE(bytes(form_->Memo3->text()), bytes(cp("ИТОГ\r\n")));
    }

    void cancellingTheOpenDialogChangesNothing() {
        form_->Memo2->setText("mine");
        form_->statusPanel->setText(QStringLiteral("as before"));
        // An empty optional stands for a dialog that the operator cancelled.
        dialogs_.nextFileNames = {std::nullopt};
        form_->N2->trigger();
        QCOMPARE(bytes(form_->Memo2->text()), QByteArray("mine"));
        // The counter shows the 4 letters of "mine", so neither the text nor its count was
        // touched.
        QCOMPARE(form_->Label8->text(), QStringLiteral("4"));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("as before"));
    }

    void malformedFilesLeaveTheSampleAsItWas_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("abc as first line")
            << QByteArray("abc\r\n") << "'abc' is not a valid integer value.";
        QTest::newRow("empty file") << QByteArray("") << "'' is not a valid integer value.";
        // Parts 1 and 2 of this file are sound. That the boxes keep the old sample shows that the
        // whole file is parsed before the first box is filled.
        QTest::newRow("bad count in part 3") << QByteArray("2\r\na\r\n\r\n2\r\nb\r\n\r\nzz\r\n")
                                             << "'zz' is not a valid integer value.";
        // The message quotes 40 characters and an ellipsis instead of the whole million, with a
        // dot for each NUL, which could not be seen in a box.
        QTest::newRow("1 MB line of NULs: a short head is quoted")
            << QByteArray(1000 * 1000, '\0')
            << "'" + QString(40, QChar(u'·')) + "…' is not a valid integer value.";
        // The count must be a number from end to end: a blank behind the 2 is enough to refuse it,
        // and is quoted with it.
        QTest::newRow("bad count in part 4")
            << QByteArray("2\r\na\r\n\r\n2\r\nb\r\n\r\n1\r\n\r\n2 \r\n")
            << "'2 ' is not a valid integer value.";
    }
    void malformedFilesLeaveTheSampleAsItWas() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.chek"));
        writeFile(path, content);
        dialogs_.nextFileNames = {path};
        form_->statusPanel->setText(QStringLiteral("as before"));
        form_->N2->trigger();
        // One box with the window's title; the counters and the status stay as they were too.
        QCOMPARE(dialogs_.errors, QStringList{TForm1::title() + u'|' + message});
        for (int i = 0; i < 4; ++i)
            QCOMPARE(bytes(memos()[i]->text()), bytes(sample::defaultSample()[i]));
        QCOMPARE(counters(), (QStringList{"17", "72", "18", "96"}));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("as before"));
    }

    void fileEndingAfterPartTwoLoadsQuietly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.chek"));
        // The file ends after two parts. That is no error: parts 3 and 4 become empty. "A" with
        // its line break makes the 3 of the first counter.
        writeFile(path, "2\r\nA\r\n\r\n2\r\nB\r\n\r\n");
        dialogs_.nextFileNames = {path};
        form_->N2->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
        QCOMPARE(counters(), (QStringList{"3", "3", "0", "0"}));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек готов к печати."));
    }

    // What is no sample file is refused before it is read, with the reason, and the sample
    // stays as it was: a FIFO would hold the window for ever, /dev/zero would fill memory.
    void loadRefusesWhatIsNoSampleFile_data() {
        QTest::addColumn<Obstacle::Kind>("obstacle");
        QTest::addColumn<QByteArray>("content"); // where it is a file
        QTest::addColumn<QString>("reason");
        // The content in the default argument is well-formed, so those rows are refused for what
        // the path is and not for what stands in it.
        const auto row = [](const char* name, Obstacle::Kind obstacle, const QString& reason,
                            const QByteArray& content = "2\r\nA\r\n\r\n") {
            QTest::newRow(name) << obstacle << content << reason;
        };
        row("missing file", Obstacle::Kind::Missing, "нет такого файла или папки");
        row("folder", Obstacle::Kind::Folder, "это папка");
        row("FIFO", Obstacle::Kind::Fifo, "это не обычный файл");
        row("/dev/zero", Obstacle::Kind::DevZero, "это не обычный файл");
        row("1 MiB + 1 byte", Obstacle::Kind::File, "файл больше 1024 КБ, это не образец чека",
            "2\r\nA\r\n\r\n" + QByteArray(1024 * 1024 - 8, ' ') + "\r\n");
        row("unreadable file", Obstacle::Kind::Unreadable, "нет прав доступа");
    }
    void loadRefusesWhatIsNoSampleFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        FETCH_OBSTACLE(file, content);
        dialogs_.nextFileNames = {file.path()};
        form_->N2->trigger();
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() + "|Не удалось прочитать файл «" +
                             QDir::toNativeSeparators(file.path()) + "»: " + reason + "."});
        // A look at part 1 is enough here, since a load that went through would have put "A" into
        // it.
        QCOMPARE(bytes(form_->Memo1->text()), bytes(sample::defaultSample()[0]));
    }

    // The largest file loaded, its part 3 of 254 lines no longer than a sample file's lines.
    void loadTakesAFileOfExactlyTheLimit() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.chek"));
        const QByteArray head = "2\r\nA\r\n\r\n2\r\nB\r\n\r\n255\r\n";
        const QByteArray tail = "\r\n1\r\n\r\n";
        // Head and tail take 21 and 7 bytes, so part 3 has 1048576 - 28 = 1048548 bytes to fill.
        const qsizetype room = 1024 * 1024 - head.size() - tail.size();
        // 1048548 / 254 is 4128 whole bytes per line, less 2 for the break: 4126 letters. The
        // division leaves 36 bytes over.
        const qsizetype line = room / 254 - 2; // each with its CR LF
        QByteArray body;
        for (int i = 0; i < 253; ++i)
            body += QByteArray(line, 'x') + "\r\n";
        // The last line takes up the 36 bytes left by the division and so has 4162 letters, which
        // brings the file to the limit exactly.
        body += QByteArray(room - body.size() - 2, 'x') + "\r\n";
        // Guards the test's own arithmetic: a change to the head or the tail must not shift the
        // file off the limit without notice.
        QVERIFY(room - body.size() == 0 && line <= 8192);
        const QByteArray content = head + body + tail;
        writeFile(path, content);
        dialogs_.nextFileNames = {path};
        form_->N2->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
    }

    void saveThatCannotBeWrittenKeepsWhatWasThere_data() {
        QTest::addColumn<Obstacle::Kind>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder that does not exist")
            << Obstacle::Kind::MissingFolder << "нет такого файла или папки";
        // A file that may be written is not enough: the new content goes through a new file in the
        // same folder, and that needs the right to write there.
        QTest::newRow("folder without write permission, the file writable")
            << Obstacle::Kind::ClosedFolder
            << "нет прав на запись в папку «DIR», а файл сохраняется через новый файл в ней";
        QTest::newRow("full disk (/dev/full)") << Obstacle::Kind::DevFull << "на диске нет места";
        QTest::newRow("FIFO, which would block") << Obstacle::Kind::Fifo << "это не обычный файл";
        QTest::newRow("a folder as the name") << Obstacle::Kind::Folder << "это папка";
    }
    void saveThatCannotBeWrittenKeepsWhatWasThere() {
        QFETCH(QString, reason);
        // Puts the obstacle at a path of its own and also fetches the table's `obstacle` column,
        // which the end of this test reads. Where the obstacle is a file, it holds "old".
        FETCH_OBSTACLE(file, "old");
        const QString path = file.path();
        dialogs_.nextFileNames = {path};
        form_->N3->trigger();
        QCOMPARE(dialogs_.errors.size(), 1);
        QVERIFY2(dialogs_.errors[0].contains(QStringLiteral("Не удалось сохранить")),
                 qPrintable(dialogs_.errors[0]));
        QVERIFY(dialogs_.errors[0].contains(QDir::toNativeSeparators(path)));
        // "DIR" in the row stands for the folder, whose name is known only now. The reason has to
        // close the message.
        QVERIFY2(dialogs_.errors[0].endsWith(": " + reason.replace("DIR", file.folder()) + "."),
                 qPrintable(dialogs_.errors[0]));
        // Only in this row is there an old file with contents that could have been lost.
        if (obstacle == Obstacle::Kind::ClosedFolder)
            QCOMPARE(readFile(path), QByteArray("old"));
        if (obstacle == Obstacle::Kind::DevFull) { // still the device, not a file put in its place
            QVERIFY(!QFileInfo(path).isFile());
        }
    }

    void failedSaveLeavesTheOldFileWhole() {
        // The new content goes beside the file first; the old one is replaced only whole.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keep.chek"));
        writeFile(path, "old");
        // 300 characters are too many for the printer, but the file format limits the number of
        // lines, and this is one line.
        form_->Memo4->setText(std::string(300, 'x') + "\r\n"); // still saved: 1 line
        dialogs_.nextFileNames = {path};
        form_->N3->trigger();
        QVERIFY(dialogs_.errors.isEmpty());
        QVERIFY(readFile(path).endsWith(QByteArray(300, 'x') + "\r\n\r\n"));
        // After the save the folder holds the sample and nothing else, so the file written beside
        // it is gone.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.chek"});
    }

    // A replaced file keeps its permission bits, and a link keeps pointing at the file.
    void saveKeepsPermissionsAndLinks() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.chek"));
        const QString link = dir.filePath(QStringLiteral("link.chek"));
        writeFile(target, "old");
        // An uncommon mode on purpose: with one that new files usually get, a lost permission
        // setting would go unseen.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0604) == 0);
        QVERIFY(QFile::link(target, link));
        // The save goes to the link's name. Replacing that name directly would put a plain file in
        // the link's place and leave the target old.
        dialogs_.nextFileNames = {link};
        form_->N3->trigger();
        QVERIFY2(dialogs_.errors.isEmpty(), qPrintable(dialogs_.errors.join(u'\n')));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(target), bytes(sample::writeChek(sample::defaultSample())));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The mask drops the file type, which st_mode holds as well, and keeps the permission and
        // special bits.
        QCOMPARE(st.st_mode & 07777, mode_t{0604});
        // Hidden entries count too, so a temporary file with a dot in front would be found. The
        // two are the file and the link.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
        // A link to a file not there yet: the file is made where it points, the link stays.
        const QString dangling = dir.filePath(QStringLiteral("new-link.chek"));
        // The link's target is a relative name, which counts from the folder of the link. The new
        // file must appear there and not in the program's working folder.
        QVERIFY(QFile::link(QStringLiteral("new.chek"), dangling));
        dialogs_.nextFileNames = {dangling};
        form_->N3->trigger();
        QVERIFY2(dialogs_.errors.isEmpty(), qPrintable(dialogs_.errors.join(u'\n')));
        QVERIFY(QFileInfo(dangling).isSymLink());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("new.chek"))),
                 bytes(sample::writeChek(sample::defaultSample())));
    }

    // A name in a box cannot act on the screen or split the sentence: control characters and
    // bytes that are no UTF-8 are shown escaped. A name Qt's dialog could not read (U+FFFD in
    // place of its bytes) would load or save another file, and is refused.
    void fileNamesInTheBoxes_data() {
        // The expected box text is given whole, with DIR for the folder that exists only while the
        // row runs.
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name"); // in the test's folder
        QTest::addColumn<QString>("box");  // DIR: the test's folder
        QTest::newRow("load, ESC, a line break and a Windows-1251 byte")
            << false << services::fromNativeBytes("no\x1b[2J\nname\xe0.chek")
            << "Не удалось прочитать файл «DIR/no\\x1B[2J\\nname\\xE0.chek»: нет такого файла "
               "или папки.";
        // The same ending serves load and save. The sentence names the replacement character
        // itself, since that is what the operator sees in the file name.
        const QString lost = QStringLiteral(
            "«DIR/obr\uFFFDzec.chek»: в имени есть знаки, которые программа не смогла прочитать "
            "(на их месте «\uFFFD»): переименуйте файл или укажите его в командной строке.");
        QTest::newRow("load, a byte the dialog could not read")
            << false << QStringLiteral("obr\uFFFDzec.chek") << "Не удалось прочитать файл " + lost;
        QTest::newRow("save, a byte the dialog could not read")
            << true << QStringLiteral("obr\uFFFDzec.chek")
            << "Не удалось сохранить образец в файл " + lost;
    }
    void fileNamesInTheBoxes() {
        QFETCH(bool, save);
        QFETCH(QString, name);
        QFETCH(QString, box);
        QTemporaryDir dir;
        // The file the dialog showed as "obr\uFFFDzec.chek".
        const QByteArray real = QFile::encodeName(dir.path()) + "/obr\xe0zec.chek";
        // Made with the system call, on the bytes of the name, because a QString holding U+FFFD
        // would be encoded into a different file name.
        const int fd = ::open(real.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        dialogs_.nextFileNames = {dir.path() + u'/' + name};
        (save ? form_->N3 : form_->N2)->trigger();
        // Doing the unlink here both proves that the file survived and removes it. The check for
        // an empty folder below then finds whatever the program made under another name.
        QCOMPARE(::unlink(real.constData()), 0); // still there; QTemporaryDir would miss it
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() + u'|' + box.replace("DIR", dir.path())});
        QCOMPARE(bytes(form_->Memo1->text()), bytes(sample::defaultSample()[0]));
        QVERIFY(QDir(dir.path())
                    .isEmpty(QDir::AllEntries | QDir::Hidden |
                             QDir::NoDotAndDotDot)); // no other name made
    }

    void partWithTooManyLinesIsNotSaved() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.chek"));
        writeFile(path, "old");
        std::string text;
        // 255 lines, one more than a part may have in the file.
        for (int i = 0; i < 255; ++i)
            text += "x\r\n";
        form_->Memo2->setText(text);
        dialogs_.nextFileNames = {path};
        form_->N3->trigger();
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() +
                             "|Во 2 части чека более 254 строк, образец не сохранён."});
        QCOMPARE(readFile(path), QByteArray("old"));
        // The name is still waiting in the queue: the refusal comes before the operator is asked
        // for a file.
        QCOMPARE(dialogs_.nextFileNames.size(), std::size_t{1}); // no dialog was shown
    }

    // The window takes no input while a job holds it: a second click (or a key) that came
    // meanwhile must not print another receipt afterwards.
    void inputDuringAJobIsDropped() {
        int pauses = 0;
        // The pause function is used as a way into the running job: at its first call it posts the
        // input that an impatient operator would give.
        form_->setPause([&](std::chrono::milliseconds) {
            if (++pauses > 1)
                return;
            const QPoint centre = form_->Button1->rect().center();
            const QPoint global = form_->Button1->mapToGlobal(centre);
            // Press and release make a full click. Posted events have to be created with new,
            // since the queue deletes them after delivery, and postEvent() may be called from
            // another thread.
            for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(form_->Button1,
                                            new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress
                                                                ? Qt::LeftButton
                                                                : Qt::NoButton,
                                                            Qt::NoModifier));
            // Space presses a focused button, so it is the keyboard's way to start a second
            // receipt.
            QCoreApplication::postEvent(form_->Button1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Space,
                                                      Qt::NoModifier, QStringLiteral(" ")));
        });
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(link_->log.count(QStringLiteral("open")), 1);
        // Three pauses belong to one job. This is read before the second job below, which goes on
        // counting in the same variable.
        QCOMPARE(pauses, 3);
        // The window takes input again once the job is over.
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(link_->log.count(QStringLiteral("open")), 2);
    }

    // The job runs beside the window: while it waits in a pause the window repaints, takes
    // the job's reports, and shows the course in a progress bar a screen reader reads as one.
    void theWindowAnswersWhileAJobRuns() {
        // Held after part 1, with the port open and most of the receipt still to come, so
        // everything below looks at a job that cannot end meanwhile.
        HeldPause held;
        form_->setPause(held.pause());
        QVERIFY(form_->progressBar->isHidden());
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(held.reached());
        // The job's reports reach the window through its event loop. The check therefore has to
        // keep that loop running and not compare once.
        QTRY_COMPARE(form_->statusPanel->text(), QStringLiteral("СОМ порт подключен."));
        PaintCounter painted(form_->statusPanel);
        // update() only asks for a repaint, which the event loop then delivers. A window blocked
        // by the job would not get that far.
        form_->statusPanel->update();
        QTRY_VERIFY(painted.paints > 0);
        QVERIFY(form_->progressBar->isVisible());
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form_->progressBar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Ход печати"));
        // Screen readers read a bar's position through the value interface; with the name alone
        // they could not tell how far the job is.
        QVERIFY(bar->valueInterface());
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), form_->progressBar->value());
        QVERIFY(form_->printing());
        held.letGo();
        QVERIFY(waitForJob(*form_));
        QVERIFY(form_->progressBar->isHidden());
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек направлен на печать."));
    }

    // The bar goes on with the clock through a pause: 20 lines in part 2 pause for 3 s, and
    // at 2 s into it the bar stands further than at 1 s.
    void progressMovesThroughAPause() {
        // Atomic because the clock function may be called from another thread while the test moves
        // the time on.
        std::atomic<long long> ms{0};
        // A clock that stands still until the test moves it. The bar's steps then depend on the
        // numbers set here and not on the speed of the machine.
        form_->setClock([&ms] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load()));
        });
        std::string twenty;
        // 20 lines at 150 ms each make the 3000 ms that the log names further down.
        for (int i = 0; i < 20; ++i)
            twenty += "x\r\n";
        form_->Memo2->setText(twenty);
        HeldPause held(2);
        form_->setPause(held.pause());
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(held.reached());
        // Waits until the window itself has taken in the report of this pause. Reaching the pause
        // is not enough, as the report may still be on its way.
        QTRY_VERIFY(form_->exchangeLog().text().contains(QStringLiteral("пауза 3000 мс")));
        const int atStart = form_->progressBar->value();
        ms = 1000;
        QTRY_VERIFY(form_->progressBar->value() > atStart);
        const int atOne = form_->progressBar->value();
        ms = 2000;
        QTRY_VERIFY(form_->progressBar->value() > atOne);
        // The clock stands at 2 of 3 seconds and part 4 is not out yet, so the bar must not look
        // finished.
        QVERIFY(form_->progressBar->value() < 100);
        held.letGo();
        QVERIFY(waitForJob(*form_));
    }

    // Input to the main window during a job is dropped as it comes: keys, clicks, the wheel,
    // the menu. The log's window takes its own.
    void inputToTheWindowDuringAJobIsDropped_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("dropped");
        // `dropped` tells whether the input must be lost while the job runs. The log's window is
        // the one row that keeps it.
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
        // The log's window is opened before the job, because the menu takes no input during it.
        form_->N5->trigger();
        ExchangeLogWindow* log = form_->logWindow();
        QVERIFY(QTest::qWaitForWindowExposed(log));
        HeldPause held;
        form_->setPause(held.pause());
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(held.reached());
        // Gives the row's input once. It is a function because the same input is given again after
        // the job, to show that it would have worked.
        const auto deliver = [&] {
            if (input == "key") {
                form_->Memo2->moveCursor(QTextCursor::End);
                QTest::keyClicks(form_->Memo2, QStringLiteral("ab"));
            } else if (input == "check") {
                QTest::mouseClick(form_->Button5, Qt::LeftButton);
            } else if (input == "wheel") {
                const QPoint at = form_->SpinEdit1->rect().center();
                // 120 is one notch of the wheel, which would take the brightness from 4 to another
                // value.
                QWheelEvent wheel(at, form_->SpinEdit1->mapToGlobal(at), {}, {0, 120}, Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(form_->SpinEdit1, &wheel);
            } else if (input == "menu") {
                const QRect title = form_->menuBar()->actionGeometry(form_->N1->menuAction());
                QTest::mouseClick(form_->menuBar(), Qt::LeftButton, {}, title.center());
            } else if (input == "drop into part") {
                // A text box is a scroll area, and drops come to its viewport, not to the box
                // itself.
                dropText(form_->Memo2->viewport(), QStringLiteral("ab"));
            } else if (input == "drop into port") {
                dropText(form_->ComboBox1->lineEdit(), QStringLiteral("ab"));
            } else {
                QTest::keyClick(log->view, Qt::Key_A, Qt::ControlModifier);
            }
        };
        // Looks for the trace the row's input would leave, each measured against the value the
        // window starts with.
        const auto acted = [&] {
            if (input == "key" || input == "drop into part")
                return form_->Label8->text() != QStringLiteral("72");
            // The port's name stands in two places, and a drop that changed either of them counts.
            if (input == "drop into port")
                return form_->ComboBox1->currentText() != QStringLiteral("COM1") ||
                       form_->portPanel->text() != QStringLiteral("COM1");
            if (input == "check")
                return form_->statusPanel->text() != QStringLiteral("СОМ порт подключен.");
            if (input == "wheel")
                return form_->SpinEdit1->value() != 4;
            if (input == "menu")
                return form_->N1->isVisible();
            return log->view->textCursor().hasSelection();
        };
        // The row for the check compares with this very sentence, so the sentence has to be there
        // before the input is given.
        QTRY_COMPARE(form_->statusPanel->text(), QStringLiteral("СОМ порт подключен."));
        deliver();
        // Input may leave posted events behind. They are delivered while the job is still held, so
        // that a late effect is not missed.
        QCoreApplication::processEvents();
        QCOMPARE(acted(), !dropped);
        held.letGo();
        QVERIFY(waitForJob(*form_));
        QCOMPARE(link_->log.count(QStringLiteral("open")), 1);
        // The end of the job changes the status by itself, and the log's selection was already
        // made, so acted() would say nothing new for these two rows.
        if (input == "check" || input == "log")
            return; // the status, a selection: not to be told apart after the job
        deliver();  // once it is over, the window takes it
        QVERIFY(acted());
        // In the menu's row the second click left the menu open; it is closed so that it does not
        // outlast the test.
        form_->N1->hide();
    }

    // A job is never cut inside its stream: closed during the job, the window stays until the
    // receipt is out and the port closed, and then closes.
    void closingDuringAJobFinishesTheReceiptFirst() {
        HeldPause held;
        form_->setPause(held.pause());
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(held.reached());
        // close() returns false when the window refuses the close event. The wish is kept, though:
        // the bar says so, and the window closes by itself further down.
        QVERIFY(!form_->close());
        QVERIFY(form_->isVisible());
        QVERIFY(link_->isOpen());
        QCOMPARE(form_->progressBar->format(), QStringLiteral("%p%, затем окно закроется"));
        // Its whole text is shown, from the start of the job to its end.
        for (const int value : {13, 100}) {
            form_->progressBar->setValue(value);
            const QString text = form_->progressBar->text();
            QVERIFY2(
                form_->progressBar->contentsRect().width() >=
                    form_->progressBar->fontMetrics().horizontalAdvance(text),
                qPrintable(text + QStringLiteral(" in %1 px").arg(form_->progressBar->width())));
        }
        // Nothing else is done to close the window: once the pause is released, the job's end has
        // to do it.
        held.letGo();
        QTRY_VERIFY(!form_->isVisible());
        QVERIFY(!form_->printing());
        // Compared with the whole stream and not only its beginning, since a cut receipt is what
        // the refusal is meant to prevent.
        QCOMPARE(link_->written, bytes(print::encodeJob(4, defaultPrintParts())));
        QCOMPARE(link_->log.last(), QStringLiteral("close"));
    }

    // After a job where a part had no reply, or an echo came, the status says so behind the
    // fixed sentence, which stays first.
    void statusTellsWhatTheRepliesSaid_data() {
        // The entries go by part from the first: {true, false, true} leaves part 2 without a
        // reply, and an empty list means that nothing comes at all.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("echoes");
        QTest::addColumn<int>("failWriteAfter");
        QTest::addColumn<QString>("status");
        const QString sent = QStringLiteral("Чек направлен на печать.");
        QTest::newRow("every part answered")
            << QList<bool>{true, true, true} << false << -1 << sent;
        QTest::newRow("no reply") << QList<bool>{} << false << -1
                                  << sent + " Принтер не ответил: см. «Журнал обмена».";
        QTest::newRow("no reply to part 2")
            << QList<bool>{true, false, true} << false << -1
            << sent + " Принтер не ответил на 2 часть: см. «Журнал обмена».";
        QTest::newRow("an echo") << QList<bool>{} << true << -1
                                 << sent + " Вместо ответов пришло эхо: см. «Журнал обмена».";
        // 30 bytes take the job into part 2. No reply came either, but the failure says enough,
        // and the sentence about replies must not follow it.
        QTest::newRow("the line lost, no reply")
            << QList<bool>{} << false << 30
            << "Сбой передачи на СОМ порт (2 часть), чек не напечатан. Устройство /dev/ttyS0 "
               "отключилось: проверьте кабель и питание принтера.";
    }
    void statusTellsWhatTheRepliesSaid() {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, echoes);
        QFETCH(int, failWriteAfter);
        QFETCH(QString, status);
        link_->answers = answers;
        link_->echoes = echoes;
        link_->failWriteAfter = failWriteAfter;
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(form_->statusPanel->text(), status);
    }

    // "Журнал обмена" after "Просмотр": before any job it says there is none; then the last
    // job's log, selectable and copied whole, saved through the dialogs as UTF-8 text.
    void logWindowShowsTheLastJobAndSavesIt() {
        const QList<QAction*> menu = form_->N1->actions();
        // The new command stands directly behind N4, so the test holds its place and not just its
        // presence.
        QCOMPARE(menu.indexOf(form_->N5), menu.indexOf(form_->N4) + 1);
        QCOMPARE(form_->N5->text(), QStringLiteral("Журнал обмена"));
        form_->N5->trigger();
        ExchangeLogWindow* log = form_->logWindow();
        // The log's window must not be modal, or the main window could not print while it is open.
        QVERIFY(log && log->isVisible() && !log->isModal());
        QCOMPARE(log->view->toPlainText(), texts::logNoJobYet());
        // There is nothing to save before the first job; the button is enabled again once a log
        // exists.
        QVERIFY(!log->saveButton->isEnabled());

        link_->answers = {};
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        const QString text = form_->exchangeLog().text();
        // The log closes with a verdict on the replies, here for a job without a single one, and a
        // line break.
        QVERIFY(
            text.endsWith(texts::verdict({services::LinkVerdict::Kind::NoReply, {}}, {}) + u'\n'));
        // The window was open before the job, so this also shows that it follows a new log without
        // being opened again.
        QCOMPARE(log->view->toPlainText(), text);
        QCOMPARE(log->status->text(), "Строка состояния: " + form_->statusPanel->text());
        log->view->selectAll();
        log->view->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("журнал.txt"));
        const QString missing = dir.filePath(QStringLiteral("нет/журнал.txt"));
        // The first save goes to a sound path, the second into a folder that does not exist.
        dialogs_.nextFileNames = {path, missing};
        QVERIFY(log->saveButton->isEnabled());
        QTest::mouseClick(log->saveButton, Qt::LeftButton);
        QCOMPARE(QString::fromUtf8(readFile(path)), text);
        QTest::mouseClick(log->saveButton, Qt::LeftButton);
        // Errors of the log's window carry its own title, not the main window's.
        QCOMPARE(dialogs_.errors,
                 QStringList{"Журнал обмена|Не удалось сохранить журнал обмена в файл «" + missing +
                             "»: нет такого файла или папки."});
    }

    // Each file dialog says what it loads or saves: the sample, the log, the preview's picture.
    void eachFileDialogSaysWhatItIsFor_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Загрузить") << "N2"
                                   << "Загрузить образец чека";
        QTest::newRow("Сохранить") << "N3"
                                   << "Сохранить образец чека";
        QTest::newRow("Сохранить журнал…") << "log"
                                           << "Сохранить журнал обмена";
        QTest::newRow("Сохранить рисунок…") << "picture"
                                            << "Сохранить рисунок чека";
    }
    void eachFileDialogSaysWhatItIsFor() {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        // The job runs before the dialogs are exchanged, because the log's save button is disabled
        // until there is a log.
        if (command == "log") { // there is a log to save once a job has run
            QTest::mouseClick(form_->Button1, Qt::LeftButton);
            QVERIFY(waitForJob(*form_));
        }
        // These are the program's real dialogs, so the caption comes from an actual file dialog.
        // Such a dialog blocks its caller, and `seen` has to be there first to cancel it.
        form_->setDialogs(std::make_unique<gui::SystemDialogs>());
        const FileDialogCaption seen;
        if (command == "N2") {
            form_->N2->trigger();
        } else if (command == "N3") {
            form_->N3->trigger();
        } else if (command == "log") {
            form_->N5->trigger();
            QTest::mouseClick(form_->logWindow()->saveButton, Qt::LeftButton);
        } else {
            form_->N4->trigger();
            QTest::mouseClick(form_->preview()->saveButton, Qt::LeftButton);
        }
        QCOMPARE(seen.caption, caption);
    }

    // A reason too long for the panel ends in "…" where it is cut, and the window keeps its
    // width; the panel's text, tool tip and accessible name stay whole, as does the log
    // window's copy of it.
    void aLongStatusIsCutWithAnEllipsis() {
        const int width = form_->width();
        link_->opens = false;
        link_->error.kind = print::LinkError::Kind::AccessDenied;
        // A group name makes the longest kind of advice: the sentence ends by telling the operator
        // to log in again.
        link_->error.group = "dialout";
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        form_->N5->trigger();
        const auto* panel = static_cast<ElidingLabel*>(form_->statusPanel);
        const QString whole = panel->text();
        QVERIFY2(whole.endsWith(QStringLiteral("войдите в систему заново.")), qPrintable(whole));
        const QString shown = panel->shownText();
        // Without its last character, the ellipsis, the shown text must be the beginning of the
        // whole one: cut at the end, not reworded.
        QVERIFY2(shown.endsWith(u'…') && whole.startsWith(shown.chopped(1)), qPrintable(shown));
        QCOMPARE(form_->width(), width);
        QCOMPARE(panel->toolTip(), whole);
        QCOMPARE(QAccessible::queryAccessibleInterface(form_->statusPanel)->text(QAccessible::Name),
                 whole);
        QCOMPARE(form_->logWindow()->status->text(), "Строка состояния: " + whole);
        QVERIFY(form_->exchangeLog().text().endsWith(whole + u'\n'));
        // Choosing another port empties the status, so the short text below starts from a clean
        // panel.
        form_->ComboBox1->setCurrentIndex(1); // a short text is shown as it is
        form_->statusPanel->setText(QStringLiteral("Чек готов к печати."));
        QCOMPARE(panel->shownText(), panel->text());
    }

    void printShowsTheWaitCursorWhileTheJobRuns() {
        QList<Qt::CursorShape> shapes;
        // The pause function samples the cursor while the job is running. Without an override it
        // records the arrow, so a missing wait cursor shows as a wrong shape.
        form_->setPause([&](std::chrono::milliseconds) {
            const QCursor* c = QApplication::overrideCursor();
            shapes << (c ? c->shape() : Qt::ArrowCursor);
        });
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        QCOMPARE(shapes, (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
        // The override is taken back at the end of the job. Qt keeps overrides on a stack, so one
        // left over would stay for the whole program.
        QVERIFY(!QApplication::overrideCursor());
    }

    // Two sorts of names: fixed ones for buttons and fields, and for counters and panels the text
    // they show at the moment, which may be empty.
    void screenReadersFindTheControlsByTheirTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("Button1") << "Button1"
                                 << "Печать";
        QTest::newRow("Button5") << "Button5"
                                 << "Проверить";
        QTest::newRow("RadioButton1") << "RadioButton1"
                                      << "шрифт высокий";
        QTest::newRow("Memo2") << "Memo2"
                               << "2 часть чека";
        QTest::newRow("Label7 tells its count") << "Label7"
                                                << "17";
        QTest::newRow("ComboBox1 tells its port") << "ComboBox1"
                                                  << "COM1";
        QTest::newRow("SpinEdit1") << "SpinEdit1"
                                   << "Яркость печати";
        QTest::newRow("status panel tells its text, empty at start") << "StatusPanel"
                                                                     << "";
        QTest::newRow("port panel tells its text, empty at start") << "PortPanel"
                                                                   << "";
        QTest::newRow("Label1") << "Label1"
                                << "В строке не более 16 символов";
    }
    void screenReadersFindTheControlsByTheirTexts() {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        auto* w = form_->findChild<QWidget*>(name);
        QVERIFY(w);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), accessibleName);
    }

    void closingWithThePortClosed() {
        // With no job running the window closes at once, and the link is closed exactly once on
        // the way.
        QVERIFY(form_->close());
        QCOMPARE(link_->log, QStringList{"close"});
    }

    // ---- The port box: the ports found on the machine, refreshed as the list opens ----

    void portBoxListsTheFoundPortsWhenItOpens() {
        auto* box = form_->ComboBox1;
        QVERIFY(box);
        QList<services::FoundPort> ports = services::mergePorts({}, {});
        // The finder refers to the local list, so assigning to `ports` changes what the next
        // opening of the box finds, as if a device were plugged in or pulled out.
        box->setFinder([&] { return ports; });
        form_->statusPanel->setText(QStringLiteral("Чек направлен на печать."));
        // An adapter plugged in while the program runs.
        ports = services::mergePorts(
            {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FTDI, USB 0403:6001")}},
            {{QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"), QStringLiteral("/dev/ttyUSB0")}});
        box->showPopup();
        // The 11 fixed names, the adapter and its by-id link make 13. The box changes only now,
        // when its list opens.
        QCOMPARE(box->count(), 13);
        QCOMPARE(box->itemText(11), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(box->itemText(12), QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"));
        // Listing is no choice: the box still says COM1 and nothing ran.
        QCOMPARE(box->currentText(), QStringLiteral("COM1"));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек направлен на печать."));
        QVERIFY(form_->portPanel->text().isEmpty());
        // Every entry is readable with its description by a screen reader.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box->view());
        QVERIFY(list);
        QStringList read;
        // Goes through the children of the list view until the entry's name is found. Its
        // description is collected into a list, so a missing or doubled entry fails as well.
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
        QCOMPARE(form_->portPanel->text(), QStringLiteral("/dev/ttyUSB0"));
        // Picking an entry is a choice and empties the status, unlike opening the list.
        QVERIFY(form_->statusPanel->text().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description),
                 QStringLiteral("FTDI, USB 0403:6001"));

        // Pulled out: gone at the next opening, while the box keeps what the operator chose.
        ports = services::mergePorts({}, {});
        // The list is searched again at this opening and falls back to the 11 names. The chosen
        // port is no longer among them, so its description is gone from the tool tip too.
        box->showPopup();
        QCOMPARE(box->count(), 11);
        QCOMPARE(box->currentText(), QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(box->toolTip().isEmpty());
        box->hidePopup();
    }

    void portThatIsNotThereNamesThoseThatAre() {
        auto* box = form_->ComboBox1;
        // /dev/ttyS0 is expected in the sentence as COM1, the name the box lists for it.
        // /dev/ttyACM0 has no such name and appears as found.
        box->setFinder([] {
            return services::mergePorts(
                {{QStringLiteral("/dev/ttyS0"), {}},
                 {QStringLiteral("/dev/ttyACM0"), QStringLiteral("Arduino")}},
                {});
        });
        link_->opens = false;
        link_->error.kind = print::LinkError::Kind::NotFound;
        // The link reports the full device path while the operator typed the short name. The
        // sentence uses the path, the tool tip begins with what was typed.
        link_->error.path = "/dev/ttyUSB0";
        form_->ComboBox1->setEditText(QStringLiteral("ttyUSB0"));
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QVERIFY(waitForJob(*form_));
        const QString reason =
            QStringLiteral("Устройства /dev/ttyUSB0 нет: выберите порт из списка (найдены: COM1, "
                           "/dev/ttyACM0).");
        QCOMPARE(form_->statusPanel->text(),
                 QStringLiteral("Невозможно подключить СОМ порт. ") + reason);
        QCOMPARE(form_->portPanel->toolTip(), QStringLiteral("ttyUSB0\n") + reason);
    }

    // ---- The window beside the command line: a file given at start, the same pacing ----

    // "chekprint FILE" loads FILE into the window as "Загрузить" would; a bad file is
    // reported and the sample stays.
    void aFileGivenAtStartLoadsIntoTheWindow() {
        QTemporaryDir dir;
        const QString other = dir.filePath(QStringLiteral("other.chek"));
        const QString bad = dir.filePath(QStringLiteral("bad.chek"));
        // Part 3 is empty and part 4 has a line of 22 letters, so the file is unlike the default
        // sample in length and in text.
        writeFile(other,
                  bytes(sample::writeChek(
                      {cp("ИТОГ 1\r\nб Б ё Ё\r\n"), "x\r\n", {}, "ABCDEFGHIJKLMNOPQRSTUV\r\n"})));
        writeFile(bad, "abc\r\n");
        form_->loadFile(other);
        QCOMPARE(form_->Memo4->text(), std::string("ABCDEFGHIJKLMNOPQRSTUV\r\n"));
        QCOMPARE(form_->statusPanel->text(), QStringLiteral("Чек готов к печати."));
        QCOMPARE(form_->OpenDialog1.fileName, other); // the open dialog starts there next
        // Given after a good file, so that a failed load can be seen to keep that file's text and
        // not fall back to the default.
        form_->loadFile(bad);
        QCOMPARE(dialogs_.errors,
                 QStringList{TForm1::title() + "|'abc' is not a valid integer value."});
        QCOMPARE(form_->Memo4->text(), std::string("ABCDEFGHIJKLMNOPQRSTUV\r\n"));
        // A name in Windows-1251, as a stick brings it, from argv as main() passes it.
        const RawFile named(QFile::encodeName(dir.path()) + "/obr\xe0zec.chek",
                            bytes(sample::writeChek(sample::defaultSample())));
        QVERIFY(named.made);
        const char* argv[] = {"chekprint", named.path.constData()};
        // mid(1) drops the program's name. The name must come through both conversions in a form
        // from which the same bytes can be made again to open the file.
        form_->loadFile(cli::windowFile(cli::arguments(2, argv).mid(1)));
        // Still the one error from the bad file: this load went through without a box.
        QCOMPARE(dialogs_.errors.size(), 1);
        QCOMPARE(form_->Memo4->text(), sample::defaultSample()[3]);
    }

    // For lines longer than the boxes, "--print" sends and pauses as "Печать" in the window
    // with the same file: 150 ms for every line the part's box shows.
    void printPacesAsTheWindow() {
        const sample::PartTexts parts{
            std::string(240, 'W') + "\r\n", // 12 lines of part 1's 20 characters
            sample::utf8ToCp1251("ОТД1" + std::string(30, ' ') + "*400.00\r\nИТОГ\t\t\t*13400\r\n"),
            cp("ИТОГ   *13400.00ИТОГ   *13400.00ИТОГ   *13400.00\r\n"),
            std::string(60, 'x') + "\xAD" + std::string(40, 'y') + "\r\n"};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long-lines.chek"));
        writeFile(path, bytes(sample::writeChek(parts)));
        form_->loadFile(path);
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        // Waits for the final sentence itself, so the window's log is complete before the command
        // line's run is compared with it.
        QTRY_COMPARE_WITH_TIMEOUT(form_->statusPanel->text(),
                                  QStringLiteral("Чек направлен на печать."), 5000);

        FakeLink link;
        QCOMPARE(runCli({"--print", path}, link).status, 0);
        // The whole logs must agree: names, opens, closes and pauses in the same order.
        QCOMPARE(link.log, link_->log);
        // 12 lines at 150 ms make 1800. The number is checked by itself, because two equal logs
        // could still both be wrong.
        QCOMPARE(link.log.filter(QStringLiteral("pause")).first(), QStringLiteral("pause 1800"));
    }

  private:
    // The control that has the focus; the editors inside the combo and spin boxes stand for
    // their boxes.
    static QWidget* focused() {
        // Null when no window of the program is active. The casts pass null through, so the caller
        // then gets null and not a crash.
        QWidget* w = QApplication::focusWidget();
        QWidget* p = w ? w->parentWidget() : nullptr;
        return qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ? p : w;
    }
    static QStringList names(const QList<QWidget*>& widgets) {
        QStringList n;
        // A missing widget gets a visible name, so that a lost focus can be read in the failure
        // message.
        for (const QWidget* w : widgets)
            n << (w ? w->objectName() : QStringLiteral("<nothing>"));
        return n;
    }

    // In the order of the parts, 1 to 4, as the tests list the numbers.
    QStringList counters() const {
        return {form_->Label7->text(), form_->Label8->text(), form_->Label9->text(),
                form_->Label10->text()};
    }
    // Index 0 is part 1. Built anew at each call, so it fits the form of the running row.
    std::array<TextBox*, 4> memos() const {
        return {form_->Memo1, form_->Memo2, form_->Memo3, form_->Memo4};
    }
    QList<QColor> colors() const {
        QList<QColor> c;
        // The verdict of the check is shown as the box's background, which is the Base role of its
        // palette.
        for (TextBox* m : memos())
            c << m->palette().color(QPalette::Base);
        return c;
    }

    // Owns the window and, through it, the link and the dialogs. It is reset in cleanup(), while
    // dialogs_ still exists.
    std::unique_ptr<TForm1> form_;
    // Borrowed from the form, which owns the link; valid from init() to cleanup() unless a test
    // gives the form another link.
    FakeLink* link_ = nullptr;
    // The test's side of the dialogs: file names to be given out are queued here, and shown errors
    // and the starting names are read from here.
    FakeDialogs::Shared dialogs_;
};

// Creates a QApplication, which widgets need. The moc file is included below because the class
// with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
