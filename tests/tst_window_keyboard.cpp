// What the operator types and a screen reader hears: the Tab cycle, the arrows, the counters
// and the status following the typing, part 1's key filter, and the brightness field.

#include "typing.h"
#include "waitforjob.h"
#include "windowtest.h"

#include "app/brightnessbox.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>

using gui::BrightnessBox;
using gui::TextBox;
using gui::TForm1;

// Drives the main window through focus moves, key strokes and pastes, and reads back what its
// labels, fields and accessibility tree then show. In the table-driven cases a slot ending in
// _data fills rows, and QtTest runs the slot of the same name once for each, which fetches its
// values by column name. The window comes from the base class as form_, and its controls are
// looked up by object name. The two focus tests read the focus through focused(), which puts a
// combo or spin box in place of the editor inside it.
class TestWindowKeyboard : public WindowTest {
    Q_OBJECT
  private slots:
    // The keyboard and the accessibility tree: every stop of the Tab cycle, the arrows between
    // a part's two font buttons, a paste into the brightness field, and the values a screen
    // reader hears.
    void tabCycleStopsAtEveryControlInLayoutOrder_data() {
        // Both rows are needed because a group of exclusive radio buttons has a single Tab stop,
        // the checked one, so the expected stops change with the fonts chosen.
        QTest::addColumn<bool>("tallFirst"); // parts 1 and 3 tall, 2 and 4 normal
        QTest::newRow("fonts as shown: tall, normal, tall, normal") << true;
        QTest::newRow("fonts the other way: normal, tall, normal, tall") << false;
    }
    void tabCycleStopsAtEveryControlInLayoutOrder() {
        QFETCH(bool, tallFirst);
        TForm1& f = *form_;
        QVERIFY(QTest::qWaitForWindowActive(&f));
        if (!tallFirst) {
            // Buttons 1, 4, 5 and 8 are checked at the start, so checking 2, 3, 6 and 7 turns the
            // choice round in all four parts.
            for (QRadioButton* b :
                 {control<QRadioButton>("RadioButton2"), control<QRadioButton>("RadioButton3"),
                  control<QRadioButton>("RadioButton6"), control<QRadioButton>("RadioButton7")})
                b->setChecked(true);
        }
        // The layout's order: the right-hand column, then each part's font button and its box.
        const auto font = [&](const char* tall, const char* normal) {
            // The first name is the button checked in the first row, the second the one checked in
            // the other, so for parts 2 and 4 the first argument is the normal font's button.
            return QString::fromLatin1(tallFirst ? tall : normal);
        };
        // Button5 stands at both ends: 13 entries make 12 key presses, and the last has to bring
        // the focus back to where it began.
        const QStringList cycle = {
            "Button5",
            "ComboBox1",
            "SpinEdit1",
            "Button1",
            font("RadioButton1", "RadioButton2"),
            "Memo1",
            font("RadioButton4", "RadioButton3"),
            "Memo2",
            font("RadioButton5", "RadioButton6"),
            "Memo3",
            font("RadioButton8", "RadioButton7"),
            "Memo4",
            "Button5",
        };
        control<QPushButton>("Button5")->setFocus();
        QList<QWidget*> forward = {focused()};
        for (qsizetype i = 1; i < cycle.size(); ++i) {
            // The key goes to the widget that really has the focus, which may be the editor inside
            // a box, while focused() records the box. A text box that took Tab as text would keep
            // the focus and show up twice in the list.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focused();
        }
        QCOMPARE(names(forward), cycle);
        QList<QWidget*> backward = {focused()};
        for (qsizetype i = 1; i < cycle.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << focused();
        }
        // Shift+Tab visits the stops last to first, so the list is turned round to be held against
        // the same cycle.
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(names(backward), cycle);
    }

    void arrowKeysMoveBetweenAPartsTwoButtons_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("memo");
        // With two buttons in a part either direction leads to the other one: Left and Up from
        // RadioButton1 wrap round to the button that Right and Down step to. Each row starts from
        // a button that is checked when the window opens.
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
        const QList<QRadioButton*> all = {
            control<QRadioButton>("RadioButton1"), control<QRadioButton>("RadioButton2"),
            control<QRadioButton>("RadioButton3"), control<QRadioButton>("RadioButton4"),
            control<QRadioButton>("RadioButton5"), control<QRadioButton>("RadioButton6"),
            control<QRadioButton>("RadioButton7"), control<QRadioButton>("RadioButton8")};
        // Worked out before the key is sent, since isChecked() reads the live state. For Right on
        // RadioButton1 the start 1 0 0 1 1 0 0 1 gives 0 1 0 1 1 0 0 1: the target on, the start
        // off, the rest as they were.
        QList<bool> expected;
        for (QRadioButton* b : all)
            expected << (b == target || (b != start && b->isChecked()));
        start->setFocus();
        QTest::keyClick(start, static_cast<Qt::Key>(key));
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

    void brightnessFieldTakesAPasteUnfiltered_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("value");
        // A paste is judged as a whole: text that is not entirely a whole number counts as 1, so
        // 3x does not become 3, and a number above the range comes down to 8.
        QTest::newRow("abc counts as 1") << "abc" << 1;
        QTest::newRow("6") << "6" << 6;
        QTest::newRow("12 becomes 8") << "12" << 8;
        QTest::newRow("3x counts as 1") << "3x" << 1;
    }
    void brightnessFieldTakesAPasteUnfiltered() {
        QFETCH(QString, pasted);
        QFETCH(int, value);
        BrightnessBox* spin = control<gui::BrightnessBox>("SpinEdit1");
        spin->setFocus();
        spin->selectAll();
        paste(spin, pasted);
        // The field keeps the text exactly as pasted while it has the focus; moving to Button5 is
        // what settles the value, and the text is then rewritten from it.
        QCOMPARE(spin->text(), pasted);
        control<QPushButton>("Button5")->setFocus();
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->text(), QString::number(value));
    }

    void screenReadersHearTheCountersAndStatusAsTheyChange() {
        TForm1& f = *form_;
        const auto name = [](QWidget* w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        const auto description = [](QWidget* w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
        };
        // A counter's name is its current number, and what it counts is told by the description.
        QCOMPARE((QStringList{name(control<QLabel>("Label7")), name(control<QLabel>("Label8")),
                              name(control<QLabel>("Label9")), name(control<QLabel>("Label10"))}),
                 (QStringList{"17", "72", "18", "96"}));
        QCOMPARE(description(control<QLabel>("Label10")),
                 QStringLiteral("4 часть чека: количество символов"));
        QCOMPARE(description(control<QLabel>("PortPanel")), QStringLiteral("Порт"));
        QCOMPARE(description(control<QLabel>("StatusPanel")), QStringLiteral("Состояние"));

        control<gui::TextBox>("Memo3")->setFocus();
        control<gui::TextBox>("Memo3")->moveCursor(QTextCursor::End);
        // One Cyrillic letter takes the count of part 3 from 18 to 19: it counts as one, though it
        // has two bytes in UTF-8.
        typeText(control<gui::TextBox>("Memo3"), QStringLiteral("Ы"));
        control<gui::PortBox>("ComboBox1")->setEditText(QStringLiteral("/dev/a<b>"));
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(waitForJob(f));

        QCOMPARE(name(control<QLabel>("Label9")), QStringLiteral("19"));
        QCOMPARE(name(control<QLabel>("PortPanel")),
                 QStringLiteral("/dev/a<b>")); // read as shown, no markup
        QCOMPARE(name(control<QLabel>("StatusPanel")), QStringLiteral("Чек направлен на печать."));
    }

    void editingUpdatesCounterAndStatus() {
        control<gui::TextBox>("Memo3")->setFocus();
        control<gui::TextBox>("Memo3")->selectAll();
        QTest::keyClick(control<gui::TextBox>("Memo3"), Qt::Key_Delete);
        QCOMPARE(control<QLabel>("Label9")->text(), QStringLiteral("0"));
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("Проверь положение курсора."));
        typeText(control<gui::TextBox>("Memo3"), QStringLiteral("ИТОГ"));
        QCOMPARE(control<QLabel>("Label9")->text(), QStringLiteral("4"));
        QTest::keyClick(control<gui::TextBox>("Memo3"), Qt::Key_Return);
        QCOMPARE(control<QLabel>("Label9")->text(), QStringLiteral("6")); // a line break counts 2
        QCOMPARE(counters(), (QStringList{"17", "72", "6", "96"}));
        control<gui::TextBox>("Memo2")->setFocus();
        control<gui::TextBox>("Memo2")->moveCursor(QTextCursor::End);
        // One Backspace takes 72 down to 70, so what stood at the end counts as two, as a line
        // break does.
        QTest::keyClick(control<gui::TextBox>("Memo2"), Qt::Key_Backspace);
        QCOMPARE(control<QLabel>("Label8")->text(), QStringLiteral("70"));
    }

    void keyFilterOfPartOne_data() {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inserted");
        // Part 1 turns small Latin letters into capitals as they are typed and leaves digits,
        // capitals and Cyrillic alone; in parts 2 and 4 the small letter stays.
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
        TextBox* memo = memos()[part - 1];
        memo->setFocus();
        memo->setText("");
        typeText(memo, typed);
        // The box gives its text in Windows-1251, so the expected UTF-8 is converted before the
        // bytes are compared: б is D0 B1 in UTF-8 and the single byte E1 after it.
        QCOMPARE(bytes(memo->text()), bytes(sample::utf8ToCp1251(inserted.toStdString())));
    }

    void pasteIntoPartOneIsNotFiltered() {
        control<gui::TextBox>("Memo1")->setText("");
        // The filter works on typed keys: pasted small letters stay small where typed ones would
        // become ABC. The counter follows a paste all the same.
        paste(control<gui::TextBox>("Memo1"), QStringLiteral("abc"));
        QCOMPARE(bytes(control<gui::TextBox>("Memo1")->text()), QByteArray("abc"));
        QCOMPARE(control<QLabel>("Label7")->text(), QStringLiteral("3"));
    }

    void choosingAPortShowsItAndEmptiesTheStatus() {
        // Some text has to be there first, or an already empty status would pass the check below
        // without having been emptied.
        control<QLabel>("StatusPanel")->setText(QStringLiteral("x"));
        control<gui::PortBox>("ComboBox1")->setCurrentIndex(2);
        QCOMPARE(control<QLabel>("PortPanel")->text(), QStringLiteral("COM3"));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QString());
        QVERIFY(link_->log.isEmpty()); // nothing printed
    }

    void brightnessFieldClampsTypedValues_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("5") << "5" << 5;
        QTest::newRow("0 becomes 1") << "0" << 1;
        QTest::newRow("9 becomes 8") << "9" << 8;
        QTest::newRow("12 becomes 8") << "12" << 8;
        // The minus and the point do get into the field: refused, they would leave 3 and 25, which
        // settle at 3 and 8 and not at 1.
        QTest::newRow("-3 becomes 1") << "-3" << 1;
        QTest::newRow("2.5 is no whole number: 1") << "2.5" << 1;
        // A typed letter is refused as it comes, so 7x leaves 7, while 3x pasted in one go stays
        // whole and counts as 1.
        QTest::newRow("letters are refused: 7") << "7x" << 7;
        QTest::newRow("empty counts as 1") << "" << 1;
    }
    void brightnessFieldClampsTypedValues() {
        QFETCH(QString, typed);
        QFETCH(int, value);
        BrightnessBox* spin = control<gui::BrightnessBox>("SpinEdit1");
        spin->setFocus();
        spin->selectAll();
        // Emptied first, so that the row with no text settles an empty field and not the old
        // value.
        QTest::keyClick(spin, Qt::Key_Delete);
        typeText(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);       // refused: Enter does nothing here
        control<QPushButton>("Button5")->setFocus(); // leaving the field settles the value
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->text(), QString::number(value));
    }

    void arrowsStepWithinRange() {
        BrightnessBox* spin = control<gui::BrightnessBox>("SpinEdit1");
        spin->setFocus();
        // Six steps up from the starting 4 would reach 10; the value has to stop at 8 and not wrap
        // round to 1.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 8);
    }

  private:
    // The control that has the focus; the editors inside the combo and spin boxes stand for
    // their boxes.
    static QWidget* focused() {
        QWidget* w = QApplication::focusWidget();
        QWidget* p = w ? w->parentWidget() : nullptr;
        // The condition of the ?: is the whole || expression. With no focus, or no parent, both
        // casts get null and w itself is returned, which may be null.
        return qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ? p : w;
    }
    static QStringList names(const QList<QWidget*>& widgets) {
        QStringList n;
        // A null entry gets a text of its own, so a lost focus shows in the failed comparison
        // instead of crashing here.
        for (const QWidget* w : widgets)
            n << (w ? w->objectName() : QStringLiteral("<nothing>"));
        return n;
    }
};

// QTEST_MAIN makes the application object and runs the slots; the .moc include under it is needed
// because a class with Q_OBJECT is defined in a .cpp.
QTEST_MAIN(TestWindowKeyboard)
#include "tst_window_keyboard.moc"
