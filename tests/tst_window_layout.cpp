// The window as it stands right after its start: the title, the buttons of its frame, the
// values and texts of its controls, where each control stands and stays, the order of the
// focus, and the names a screen reader finds the controls by.

#include "windowtest.h"

#include "app/appearance.h"
#include "app/brightnessbox.h"
#include "app/controlsreport.h"
#include "app/exchangelogwindow.h"
#include "app/preview.h"
#include "sample/receipt.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>

using gui::TextBox;
using gui::TForm1;

// Checks the window as its start leaves it, then resizes it, opens its companions and closes it to
// see what holds. In the table-driven cases a slot ending in _data lists the rows, and the slot of
// the same name runs once for each, finding a control or a property by the name in the row. Places
// are compared in pixels, either within a control's parent through pos() or within the whole
// window through mapTo(); the two differ for whatever sits in a group box. The last case uses no
// window and only checks sums on sizes.
class TestWindowLayout : public WindowTest {
    Q_OBJECT
  private slots:
    // Each value the window starts with, on a row of its own.
    void stateRightAfterShow_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");
        // The property's words serve twice, as the row's name in the output and as the key that
        // picks a branch in the test, so both places have to spell them alike.
        const auto row = [](const char* property, const QString& expected) {
            QTest::newRow(property) << QString::fromUtf8(property) << expected;
        };
        row("title", QStringLiteral("Талир-100 - ПЕЧАТЬ"));
        row("maximise button", "no");
        row("minimise button", "yes");
        // One button is on in each of the pairs 1-2, 3-4, 5-6 and 7-8: 1 and 5 give parts 1 and 3
        // the tall font, 4 and 8 give parts 2 and 4 the normal one.
        row("radio buttons checked, 1 to 8", "1 0 0 1 1 0 0 1");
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
        // Part 1 starts in the tall font and part 2 in the normal one, hence 15 pixels here
        // against 11 below.
        row("Memo1 font pixels", "15");
        row("Memo2 font pixels", "11");
    }
    void stateRightAfterShow() {
        QFETCH(QString, property);
        QFETCH(QString, expected);
        TForm1& f = *form_;
        const auto yes = [](bool b) { return QString::fromLatin1(b ? "yes" : "no"); };
        // The lambda is called on the spot, so a row reads just the one property it names and the
        // result can be const.
        const QString actual = [&]() -> QString {
            if (property == "title")
                return f.windowTitle();
            if (property == "maximise button")
                return yes(f.windowFlags() & Qt::WindowMaximizeButtonHint);
            if (property == "minimise button")
                return yes(f.windowFlags() & Qt::WindowMinimizeButtonHint);
            if (property == "radio buttons checked, 1 to 8") {
                // Each state is turned from a bool into 1 or 0, in the order of the buttons'
                // numbers, to match the text in the row.
                QStringList checked;
                for (const QRadioButton* b :
                     {control<QRadioButton>("RadioButton1"), control<QRadioButton>("RadioButton2"),
                      control<QRadioButton>("RadioButton3"), control<QRadioButton>("RadioButton4"),
                      control<QRadioButton>("RadioButton5"), control<QRadioButton>("RadioButton6"),
                      control<QRadioButton>("RadioButton7"), control<QRadioButton>("RadioButton8")})
                    checked << QString::number(b->isChecked());
                return checked.join(u' ');
            }
            if (property == "counters")
                return counters().join(u' ');
            if (property == "texts are the default sample") {
                const TextBox* memos[] = {
                    control<gui::TextBox>("Memo1"), control<gui::TextBox>("Memo2"),
                    control<gui::TextBox>("Memo3"), control<gui::TextBox>("Memo4")};
                // Stays false from the first part that differs, so a failed row tells that some
                // text is wrong but not which one.
                bool same = true;
                for (int i = 0; i < 4; ++i)
                    same = same && memos[i]->text() == sample::defaultSample()[i];
                return yes(same);
            }
            if (property == "port panel")
                return control<QLabel>("PortPanel")->text();
            if (property == "status panel")
                return control<QLabel>("StatusPanel")->text();
            if (property == "port box text")
                return control<gui::PortBox>("ComboBox1")->currentText();
            if (property == "port box entries")
                return QString::number(control<gui::PortBox>("ComboBox1")->count());
            // Entries are numbered from 0: with 11 of them the last is at index 10, COM11.
            if (property == "port box last entry")
                return control<gui::PortBox>("ComboBox1")
                    ->itemText(control<gui::PortBox>("ComboBox1")->count() - 1);
            if (property == "port box editable")
                return yes(control<gui::PortBox>("ComboBox1")->isEditable());
            if (property == "brightness")
                return QString::number(control<gui::BrightnessBox>("SpinEdit1")->value());
            if (property == "brightness least")
                return QString::number(control<gui::BrightnessBox>("SpinEdit1")->minimum());
            if (property == "brightness greatest")
                return QString::number(control<gui::BrightnessBox>("SpinEdit1")->maximum());
            if (property == "menu")
                return control<QMenu>("N1")->title();
            if (property == "menu command 1")
                return control<QAction>("N2")->text();
            if (property == "menu command 2")
                return control<QAction>("N3")->text();
            if (property == "port panel width")
                return QString::number(control<QLabel>("PortPanel")->width());
            if (property == "Memo1 font fixed pitch")
                return yes(control<gui::TextBox>("Memo1")->font().fixedPitch());
            if (property == "Memo1 font pixels")
                return QString::number(control<gui::TextBox>("Memo1")->font().pixelSize());
            if (property == "Memo2 font pixels")
                return QString::number(control<gui::TextBox>("Memo2")->font().pixelSize());
            // Reached by a row whose words no branch above knows; the text matches no expected
            // value, so such a row fails instead of passing unread.
            return QStringLiteral("(no such property)");
        }();
        QCOMPARE(actual, expected);
    }

    void controlsStandWhereTheLayoutPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("text");
        // Places are relative to the control's parent, which is why Memo1 and Memo4 can both stand
        // at 16, 48: each is in a group box of its own.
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
        // A width of 0 marks a label that sizes itself to its text. The first letters are written
        // as escapes because Cyrillic СОМ looks just like the Latin COM of the port names, yet
        // compares as different.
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
        auto* w = form_->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), rect.topLeft());
        // With a width of 0 only the place is exact: the height in the row goes unused, and the
        // label just has to be wide enough for its text.
        if (rect.width() > 0)
            QCOMPARE(w->size(), rect.size());
        else // a label grows to its text, never shrinks below it
            QVERIFY(w->width() >= w->sizeHint().width());
        // The casts pick where the text is found; push buttons and radio buttons are both
        // QAbstractButton. A text box, the combo box and the spin box match none of the three, so
        // the empty text in their rows is not compared.
        if (auto* l = qobject_cast<QLabel*>(w))
            QCOMPARE(l->text(), text);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(b->text(), text);
        if (auto* g = qobject_cast<QGroupBox*>(w))
            QCOMPARE(g->title(), text);
    }

    void resizingKeepsControlsInPlace() {
        // Taken in the window's coordinates, so that a shift of anything between the button and
        // the window shows as well, which pos() alone can't tell.
        const QPoint before = control<QPushButton>("Button1")->mapTo(form_.get(), QPoint());
        form_->resize(300, 200);
        // Lets the events queued by the resize run before the check. The button, at x 544, lies
        // outside a window 300 wide and must not be moved in to fit.
        QTest::qWait(0);
        QCOMPARE(control<QPushButton>("Button1")->pos(), QPoint(544, 328));
        form_->resize(900, 700);
        QCOMPARE(control<QPushButton>("Button1")->mapTo(form_.get(), QPoint()), before);
    }

    // What a script that drives the window from outside reads: the title, and each control
    // where it stands in the window, after the window has been resized as well.
    void theWindowReportsWhereItsControlsStand() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("controls"));
        // The variable is set for this one call and removed straight after, so that nothing later
        // in the process finds it.
        qputenv("CHEKPRINT_CONTROLS", QFile::encodeName(path));
        gui::reportControlsIfAsked(*form_);
        qunsetenv("CHEKPRINT_CONTROLS");
        form_->resize(form_->size() + QSize(40, 30));
        // The file may appear only once the event loop has run, so the test keeps looking for a
        // while instead of once.
        QTRY_VERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QMap<QString, QStringList> lines;
        // A line is a name and its values with tabs between: x, y, width and height for a control,
        // a single value for the title. split() gives at least one piece even for an empty line,
        // so fields[0] exists after a final line break too.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(u'\t');
            lines[fields[0]] = fields.mid(1);
        }
        QCOMPARE(lines.value(QStringLiteral("title")), QStringList{TForm1::title()});
        for (const char* name : {"Memo2", "Button5", "ComboBox1", "Button1", "StatusPanel"}) {
            const auto* w = control<QWidget>(name);
            // The file gives places within the window, so pos(), which counts from the parent,
            // would be wrong for a control in a group box.
            const QRect r(w->mapTo(form_.get(), QPoint()), w->size());
            QCOMPARE(lines.value(QString::fromLatin1(name)),
                     (QStringList{QString::number(r.x()), QString::number(r.y()),
                                  QString::number(r.width()), QString::number(r.height())}));
        }
        QVERIFY(!lines.contains(QStringLiteral("ProgressBar1"))); // shown only while a job runs
    }

    void focusOrder() {
        control<QPushButton>("Button5")->setFocus();
        // The editors inside the combo and spin boxes stand for their boxes.
        const auto owner = [](QWidget* w) {
            QWidget* p = w->parentWidget();
            // For a widget without a parent both casts get null, and the widget stands for itself.
            return qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ? p : w;
        };
        QList<QWidget*> visited;
        // The focus chain is a ring that also holds widgets Tab never stops at, so the loop ends
        // at eight recorded stops and not at an end of the chain.
        for (QWidget* w = control<QPushButton>("Button5"); visited.size() < 8;
             w = w->nextInFocusChain()) {
            // Left out are widgets that take no focus, hidden ones, and an editor that follows its
            // own box in the chain and would enter the box twice. Whether a radio button is
            // checked plays no part here, unlike with the Tab key.
            if (w->focusPolicy() != Qt::NoFocus && w->isVisible() &&
                (visited.isEmpty() || visited.last() != owner(w)))
                visited << owner(w);
        }
        // Only the first five stops are compared: the right-hand column and the first font button.
        QCOMPARE(visited.mid(0, 5), (QList<QWidget*>{control<QPushButton>("Button5"),
                                                     control<gui::PortBox>("ComboBox1"),
                                                     control<gui::BrightnessBox>("SpinEdit1"),
                                                     control<QPushButton>("Button1"),
                                                     control<QRadioButton>("RadioButton1")}));
    }

    void screenReadersFindTheControlsByTheirTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        // Buttons go by their own caption, a part's text box by the title of its group, and the
        // counters and panels by what they show at the moment.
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
        // The words are those of Label4, but with a single blank where the label in the window has
        // two.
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

    // The preview and the log are windows of their own: a screen reader reads each as a
    // window, Esc and Ctrl+W close it as in any viewer, and each goes when the main window
    // closes, so the program ends whatever the platform.
    void theCompanionsAreWindows_data() {
        QTest::addColumn<QString>("companion");
        QTest::addColumn<QKeySequence>("keys");
        // Two companions and two ways of closing give four rows.
        for (const QString companion : {"the preview", "the log"}) {
            QTest::addRow("%s, Esc", qPrintable(companion))
                << companion << QKeySequence(Qt::Key_Escape);
            QTest::addRow("%s, Ctrl+W", qPrintable(companion))
                << companion << QKeySequence(Qt::ControlModifier | Qt::Key_W);
        }
    }
    void theCompanionsAreWindows() {
        QFETCH(QString, companion);
        QFETCH(QKeySequence, keys);
        // Both companions are opened in each row, whichever one the keys go to, because the end of
        // the test needs the pair.
        form_->N4Click();
        form_->N5Click();
        QWidget* const windows[] = {form_->preview(), form_->logWindow()};
        // The order of the array counts: 0 is the preview, 1 the log.
        QWidget* const window = windows[companion == QLatin1String("the log") ? 1 : 0];
        QVERIFY(window->isWindow());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(window);
        QVERIFY(read);
        QCOMPARE(read->role(), QAccessible::Window);
        // Shortcuts are matched in the active window, so the keys have to wait until this one is
        // active among the three that are open.
        window->raise();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keySequence(window, keys);
        QVERIFY(!window->isVisible());
        // The keys have closed one of the two. Both are shown again, or the last check would hold
        // for that one whatever the main window did.
        for (QWidget* other : windows)
            other->show();
        // close() returns true because no job is running; during a job the window refuses and
        // stays until the receipt is out.
        QVERIFY(form_->close());
        for (QWidget* other : windows)
            QVERIFY(!other->isVisible());
    }

    // The window cut to the screen: where one way is cut, the other takes the scroll bar's width
    // more, as far as the screen has room (no scroll bar for the few pixels the other covers).
    void aWindowCutToTheScreenMakesRoomForTheScrollBar_data() {
        QTest::addColumn<QSize>("want");
        QTest::addColumn<QSize>("room"); // the available area less the frame
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("it fits") << QSize(657, 524) << QSize(1366, 748) << QSize(657, 524);
        // The height is cut from 786 to 732, so the width gains the 15 of the scroll bar: 985
        // becomes 1000, well within the 1366 there are.
        QTest::newRow("too tall") << QSize(985, 786) << QSize(1366, 732) << QSize(1000, 732);
        // The same the other way: the width is cut from 985 to 900, and the height grows from 500
        // to 515.
        QTest::newRow("too wide") << QSize(985, 500) << QSize(900, 732) << QSize(900, 515);
        QTest::newRow("both") << QSize(985, 786) << QSize(900, 700) << QSize(900, 700);
        // 900 and 15 would make 915, but the room ends at 905, so the width gets just the 5 pixels
        // that are left.
        QTest::newRow("too tall, no room beside")
            << QSize(900, 786) << QSize(905, 700) << QSize(905, 700);
    }
    void aWindowCutToTheScreenMakesRoomForTheScrollBar() {
        QFETCH(QSize, want);
        QFETCH(QSize, room);
        QFETCH(QSize, fitted);
        const QMargins frame(1, 20, 1, 1);
        // The frame is added to the room because fittedSize() is given the whole available area
        // and has to take the frame off itself: 1366 by 732 grows by 1 and 1 across and by 20 and
        // 1 down, to 1368 by 753. The 15 is the scroll bar's width.
        QCOMPARE(gui::fittedSize(want, frame, QRect(QPoint(0, 0), room.grownBy(frame)), 15),
                 fitted);
    }
};

// The include below brings in the class's meta-object code, through which QtTest finds the private
// slots by name and pairs each test with its _data slot.
QTEST_MAIN(TestWindowLayout)
#include "tst_window_layout.moc"
