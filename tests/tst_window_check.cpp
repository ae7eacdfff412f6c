// "Проверить": each part's colour by its caret, the lengths of the parts, the characters that
// print as other letters, and what the status and the error box say.

#include "typing.h"
#include "windowtest.h"

#include "services/messages.h"
#include "services/samplefile.h"

#include <QEvent>
#include <QTextCursor>

using gui::TextBox;
using gui::TForm1;

namespace {

// Records the base colour a widget is given at each palette change.
class PaletteRecorder : public QObject {
  public:
    // The recorder does not own the widget. Qt drops an event filter when the filter object is
    // destroyed, so a recorder on the test's stack needs no removal.
    explicit PaletteRecorder(QWidget* widget) : widget_(widget) {
        widget->installEventFilter(this);
    }
    // Qt sends PaletteChange once the new palette is in place, so the colour read here is the one
    // just set. Two changes within one click leave two entries, in their order.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::PaletteChange)
            colors << widget_->palette().color(QPalette::Base);
        // False hands the event on to the widget; true would swallow it, and the widget would not
        // react to its own palette change.
        return false;
    }
    QList<QColor> colors;

  private:
    QWidget* widget_;
};

} // namespace

class TestWindowCheck : public WindowTest {
    Q_OBJECT
  private slots:
    // No text changes between the two clicks, only the carets, so the step from red to lime can
    // come from nothing but their positions.
    void checkWithCaretsAtTheStartAndAtTheEnd() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::Start);
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kRed, kRed, kRed, kRed}));
        QCOMPARE(control<QLabel>("StatusPanel")->text(),
                 QStringLiteral("Исправь положение курсора."));
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kLime, kLime, kLime, kLime}));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("Чек готов к печати."));
        // Holds for both clicks: a misplaced caret is told by colour and status, without an error
        // box.
        QVERIFY(dialogs_.errors.isEmpty());
        // Colours stay while the operator edits; only the next check changes them.
        typeText(control<gui::TextBox>("Memo2"), QStringLiteral("x"));
        QCOMPARE(colors()[1], kLime);
    }

    // Every box is set to the normal colour before its verdict, so a verdict never rests on
    // a colour left from the check before.
    void checkResetsEachColourBeforeItsVerdict() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton); // all lime now
        // Installed after the first click, so the list holds just the changes of the second.
        PaletteRecorder recorder(control<gui::TextBox>("Memo2"));
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        // The box is lime before and after the second check, so comparing end colours would prove
        // nothing. The first entry shows the reset, the second the verdict.
        QCOMPARE(recorder.colors, (QList<QColor>{TextBox::normalColor(), kLime}));
    }

    void checkColoursEachPartByItsOwnCaret() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        control<gui::TextBox>("Memo3")->moveCursor(QTextCursor::Start);
        control<gui::TextBox>("Memo4")->setText(
            cp("СПАСИБО")); // no final line break: can never pass
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(colors(), (QList<QColor>{kLime, kLime, kRed, kRed}));
    }

    void checkWithASelectionTakesItsStart() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        // selectAll() leaves the caret itself at the end, where the check would pass. Red
        // therefore shows that the start of the selection is what counts.
        control<gui::TextBox>("Memo1")->selectAll(); // the selection starts at 0
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(colors()[0], kRed);
        QTextCursor c = control<gui::TextBox>("Memo1")->textCursor();
        // characterCount() includes the closing paragraph mark, so the last position a cursor can
        // take is one less.
        c.setPosition(c.document()->characterCount() - 1);
        // Anchor and caret now share one position: the selection is empty and its start is the end
        // of the text.
        c.setPosition(c.document()->characterCount() - 1, QTextCursor::KeepAnchor);
        // textCursor() returns a copy; without this call the box would keep its old selection.
        control<gui::TextBox>("Memo1")->setTextCursor(c);
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(colors()[0], kLime);
    }

    void checkOfATextEndingInTwoLineBreaks() {
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        // Set after the carets are placed, so the verdict for this box rests on the caret position
        // that setText() leaves behind.
        control<gui::TextBox>("Memo2")->setText("AB\r\n\r\n");
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(colors()[1], kLime);
    }

    // Rows lie on both sides of the two limits: 1 fails and 2 passes, 254 passes and 255 fails. An
    // empty error marks a row that must pass.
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
        control<QLabel>("StatusPanel")->setText(QStringLiteral("before"));
        std::string text(static_cast<std::size_t>(length), 'x');
        // The break replaces the last two characters instead of being added, so the length stays
        // as the row gives it: 254 becomes 252 letters and CR LF, and 2 becomes the break alone.
        // Lengths 0 and 1 have no room for it.
        if (length >= 2)
            text.replace(text.size() - 2, 2, "\r\n");
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        memos()[part - 1]->setText(text);
        // Written again right before the click, so that the comparisons below speak of the click
        // and not of the text change above.
        control<QLabel>("StatusPanel")->setText(QStringLiteral("before"));
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        if (error.isEmpty()) {
            QVERIFY(dialogs_.errors.isEmpty());
            QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("Чек готов к печати."));
            return;
        }
        QCOMPARE(dialogs_.errors, QStringList{"Error|" + error});
        // Nothing else happens: colours and status stay.
        QCOMPARE(control<QLabel>("StatusPanel")->text(), QStringLiteral("before"));
        // The other three parts have carets at the end and would turn lime. That they keep the
        // normal colour shows that a length failure stops the check before any verdict.
        for (const QColor& c : colors())
            QCOMPARE(c, TextBox::normalColor());
    }

    // Parts 1 and 3 are both too short, with one byte and none, yet a single box appears, for the
    // lower number.
    void onlyTheFirstFailingPartIsReported() {
        control<gui::TextBox>("Memo1")->setText("x");
        control<gui::TextBox>("Memo3")->setText("");
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(dialogs_.errors, QStringList{"Error|В 1 части чека менее 2 символов!"});
    }

    // Quotes, dashes and dots pasted from a word processor are device capitals (0x80..0x9F):
    // told after the length test and before the caret's verdict, the bytes kept as pasted.
    void checkTellsOfCharactersThatPrintAsOtherLetters_data() {
        QTest::addColumn<bool>("part2CaretAtStart");
        QTest::addColumn<bool>("part3Empty");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QString>("status"); // "%1": the report
        // Part 1 is red although its caret stands at the end: characters that print as other
        // letters fail a part by themselves.
        QTest::newRow("carets in place")
            << false << false << QList<QColor>{kRed, kLime, kLime, kLime} << "%1";
        QTest::newRow("part 2's caret at the start")
            << true << false << QList<QColor>{kRed, kRed, kLime, kLime}
            << "Исправь положение курсора. %1";
        // Part 1 still holds the pasted characters, but the length error of part 3 comes first, so
        // they are not reported and neither colours nor status change.
        QTest::newRow("part 3 empty: the length test alone")
            << false << true << QList<QColor>(4, TextBox::normalColor()) << "before";
    }
    void checkTellsOfCharactersThatPrintAsOtherLetters() {
        QFETCH(bool, part2CaretAtStart);
        QFETCH(bool, part3Empty);
        QFETCH(QList<QColor>, colours);
        QFETCH(QString, status);
        control<gui::TextBox>("Memo1")->setText("");
        // The paste goes through the box's own conversion, and the line feed arrives as CR LF.
        // Counting the device's capitals from А at 0x80, the opening quote 0x93 is number 19, У,
        // which is the letter the report must name.
        paste(control<gui::TextBox>("Memo1"), QStringLiteral("“ОБРАЗЕЦ” – …\n"));
        // With the carets at the end, part 1 can only turn red because of its characters. The
        // row's exceptions are applied after this loop, which would otherwise undo them.
        for (TextBox* m : memos())
            m->moveCursor(QTextCursor::End);
        if (part2CaretAtStart)
            control<gui::TextBox>("Memo2")->moveCursor(QTextCursor::Start);
        if (part3Empty)
            control<gui::TextBox>("Memo3")->setText("");
        control<QLabel>("StatusPanel")->setText(QStringLiteral("before"));
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);

        const QString report = QStringLiteral(
            "В 1 части чека принтер напечатает другие буквы: в строке 1 «У» вместо «“», «Ф» "
            "вместо «”», «Ц» вместо «–», «Е» вместо «…». Замените эти символы.");
        QCOMPARE(dialogs_.errors, QStringList{part3Empty ? "Error|В 3 части чека менее 2 символов!"
                                                         : TForm1::title() + u'|' + report});
        QCOMPARE(colors(), colours);
        // A status without "%1", such as "before", comes back from arg() unchanged; Qt merely logs
        // a warning about the missing place.
        QCOMPARE(control<QLabel>("StatusPanel")->text(), status.arg(report));
        QCOMPARE(bytes(control<gui::TextBox>("Memo1")->text()),
                 QByteArray("\x93\xCE\xC1\xD0\xC0\xC7\xC5\xD6\x94 "
                            "\x96 \x85\r\n"));
    }

    // A paste that had to be cut says so in the status panel, in any part, and keeps the rest.
    void aCutPasteIsToldInTheStatus() {
        control<gui::TextBox>("Memo3")->setText("");
        // One line of 1048576 letters is far over the limit, while the short line after it must
        // survive, so one line counts as cut.
        paste(control<gui::TextBox>("Memo3"), QString(1 << 20, u'x') + QStringLiteral("\nИТОГ"));
        QCOMPARE(control<QLabel>("StatusPanel")->text(), texts::pastedLinesCut(1));
        QVERIFY(control<QLabel>("StatusPanel")
                    ->text()
                    .startsWith(QStringLiteral(
                        "Вставленный текст укорочен: 1 строка обрезана до 8192 символов")));
        // The kept head of the long line, 2 bytes of CR LF and 4 for the word, as the box's text
        // holds one byte per letter.
        QCOMPARE(control<gui::TextBox>("Memo3")->text().size(),
                 services::kMaxSampleLineBytes + 2 + 4);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, or the Q_OBJECT
// parts would not link.
QTEST_MAIN(TestWindowCheck)
#include "tst_window_check.moc"
