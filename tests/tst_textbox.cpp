/*
 * Drives a real TextBox in a shown window and checks its text, indices, wrapping, typing and
 * pasting. Text goes in and comes back as CP1251 bytes with CR LF breaks, while the Qt cursor
 * counts a paragraph break as one character, so many tests compare the two ways of counting. The
 * wrapping tests also hold the box's line count to sample::displayedLines, and the last one feeds
 * the caret of a real box to sample::caretInPlace. Each test starts from a new window built in
 * init() and dropped in cleanup().
 */
#include "app/partview.h"
#include "app/textbox.h"
#include "sample/cp1251.h"
#include "sample/wrap.h"
#include "services/samplefile.h"
#include "typing.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

using gui::PartView;
using gui::TextBox;

namespace {

// Literals here are UTF-8, the box works in CP1251 bytes: "Ж" is two bytes in the source and one
// after this.
std::string cp(const char* utf8) {
    return sample::utf8ToCp1251(utf8);
}
// Copies by length, so a zero byte inside the string does not end it; everyByteSurvivesTheBox
// compares such text.
QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}
QByteArray cpBytes(const char* utf8) {
    return bytes(cp(utf8));
}

} // namespace

// Qt Test runs the private slots as tests; a slot named like another with _data behind it fills
// the rows which that other one fetches. init() and cleanup() run around each row, not only around
// each test.
class TestTextBox : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        window_ = std::make_unique<QWidget>();
        window_->resize(300, 200);
        box_ = new TextBox(window_.get());
        // Width and font together decide where lines wrap. The wrapping tests rely on 60 W taking
        // at least three displayed lines here, so a wider box or a smaller font can break them.
        box_->setGeometry(16, 48, 193, 97);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(11);
        box_->setFont(font);
        other_ = new TextBox(window_.get());
        other_->setGeometry(16, 150, 193, 40);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Focus is set only once the window is exposed; tabMovesTheFocusOn needs it to start in
        // this box.
        box_->setFocus();
    }
    // Deletes both boxes too, as they are the window's children; box_ and other_ must not be used
    // again until the next init().
    void cleanup() { window_.reset(); }

    void lineCount_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("lines");
        // A final break ends its line and opens no further one, so this text and the next both
        // count 2. Empty text counts 0, yet a break alone counts 1.
        QTest::newRow("A, break, B, break") << QByteArray("A\r\nB\r\n") << 2;
        QTest::newRow("A, break, B") << QByteArray("A\r\nB") << 2;
        QTest::newRow("A, break, break") << QByteArray("A\r\n\r\n") << 2;
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("one line without break") << QByteArray("ИТОГ") << 1;
        QTest::newRow("one line with break") << QByteArray("ИТОГ\r\n") << 1;
        QTest::newRow("break alone") << QByteArray("\r\n") << 1;
    }
    void lineCount() {
        QFETCH(QByteArray, text);
        // The Cyrillic rows hold UTF-8 and are converted here; the ASCII rows come through
        // unchanged.
        box_->setText(sample::utf8ToCp1251(text.toStdString()));
        QTEST(box_->lineCount(), "lines");
        QCOMPARE(box_->characterCount(), int(box_->text().size()));
    }

    void indicesCountALineBreakAsTwo() {
        box_->setText("AB\r\nCD\r\n");
        QCOMPARE(box_->characterCount(), 8);
        box_->moveCursor(QTextCursor::End);
        QCOMPARE(box_->caretPosition(), 8);
        QCOMPARE(box_->lineOfChar(8), 2);
        QCOMPARE(box_->lineStart(2), 8);
        QCOMPARE(box_->lineStart(1), 4);
        QCOMPARE(box_->lineStart(3), -1);
        // The CR and the LF belong to the line they end.
        QCOMPARE(box_->lineOfChar(2), 0);
        QCOMPARE(box_->lineOfChar(3), 0);
        QCOMPARE(box_->lineOfChar(4), 1);
        QTextCursor c = box_->textCursor();
        c.setPosition(4); // before "D", byte 5: the paragraph break before it is two bytes
        box_->setTextCursor(c);
        QCOMPARE(box_->caretPosition(), 5);
    }

    void selectionStartIsTheCaret() {
        box_->setText("ABC\r\nDEF\r\n");
        QTextCursor c = box_->textCursor();
        c.setPosition(7); // "DEF": behind "DE" ... selected backwards to "BC"
        // The anchor stays at 7 and the cursor moves back to 1, so the caret reported is the lower
        // end of the selection. No break comes before it, hence byte 1 as well.
        c.setPosition(1, QTextCursor::KeepAnchor);
        box_->setTextCursor(c);
        QCOMPARE(box_->caretPosition(), 1);
        c.setPosition(5);
        c.setPosition(9, QTextCursor::KeepAnchor);
        box_->setTextCursor(c);
        QCOMPARE(box_->caretPosition(), 6);
    }

    void wrappedLinesCountOncePerDisplayedLine() {
        const std::string longLine(60, 'W');
        box_->setText(longLine + "\r\nX\r\n");
        // One line is taken off for "X"; the rest are the displayed lines of the 60 W.
        const int wrapped = box_->lineCount() - 1;
        QVERIFY2(wrapped >= 3, qPrintable(QString::number(wrapped)));
        // The second displayed line starts inside the text line.
        const int second = box_->lineStart(1);
        QVERIFY(second > 0 && second < 60);
        QCOMPARE(box_->lineOfChar(second), 1);
        QCOMPARE(box_->lineOfChar(second - 1), 0);
        // Byte 59 is the last W. CR and LF are 60 and 61, so "X" starts at 62; its own break takes
        // 63 and 64, and 65 is the empty line behind it.
        QCOMPARE(box_->lineOfChar(59), wrapped - 1);
        QCOMPARE(box_->lineStart(wrapped), 62); // "X"
        QCOMPARE(box_->lineOfChar(65), wrapped + 1);
    }

    void lineCountIsRightBeforeThePaint() {
        // Shown, but no event processed yet: nothing has been painted or laid out.
        QWidget fresh;
        fresh.resize(300, 200);
        auto* box = new TextBox(&fresh);
        box->setGeometry(box_->geometry());
        box->setFont(box_->font());
        box->setText(std::string(60, 'W') + "\r\n");
        fresh.show();
        // Asked before any event runs, so the count cannot lean on a paint having laid the text
        // out. The same figure must hold once the window is exposed.
        const int unpainted = box->lineCount();
        QVERIFY(unpainted >= 3);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QCOMPARE(box->lineCount(), unpainted);
        // Narrowed, with no paint in between.
        box->resize(box->width() / 2, box->height());
        QVERIFY(box->lineCount() > unpainted);
    }

    // The box's lines are the rule's for as many characters as one of its lines holds, in
    // both fonts of the parts and at widths other than the window's: the command line paces
    // a part by the rule, the window by its box.
    void linesAreTheRulesAtEveryWidth_data() {
        QTest::addColumn<QByteArray>("text");
        // Runs of 1 to 40 characters, each with `behind`: one of them meets any edge.
        const auto runs = [](const QByteArray& behind, char fill = 'W') {
            QByteArray text;
            // With the fill W and one blank behind, this gives "W WW WWW " and so on up to 40 W.
            for (int n = 1; n <= 40; ++n)
                text += QByteArray(n, fill) + behind;
            return text;
        };
        QTest::newRow("240 characters on one line") << QByteArray(240, 'W') + "\r\n";
        QTest::newRow("a blank behind runs") << runs(" ");
        QTest::newRow("three blanks behind runs") << runs("   ");
        QTest::newRow("a tab behind runs") << runs("\t");
        QTest::newRow("blank, tab behind runs") << runs(" \t");
        QTest::newRow("no-break space behind runs") << runs("\xA0");
        QTest::newRow("vertical tab, form feed behind runs") << runs("\v") + runs("\f");
        QTest::newRow("soft hyphen ending lines") << runs("\xAD\r\n");
        QTest::newRow("soft hyphen, W behind runs") << runs("\xADW");
        QTest::newRow("soft hyphen, blank behind runs") << runs("\xAD ");
        QTest::newRow("soft hyphen, tab behind runs") << runs("\xAD\t");
        // Here the fill is the blank and the W with its break stands behind it, so the blanks lead
        // each line.
        QTest::newRow("lines of 1 to 40 blanks, then W") << runs("W\r\n", ' ');
        QTest::newRow("W, 50 blanks, W, 50 blanks")
            << "W" + QByteArray(50, ' ') + "W" + QByteArray(50, ' ') + "\r\n";
        // Converted already in the row, because the test passes its bytes to the box as they are.
        QTest::newRow("Cyrillic receipt line, blanks, figures")
            << cpBytes("ОТД1                        *400.00\r\nИТОГ\t\t\t*13400.00\r\n");
        QTest::newRow("empty lines, last without a break") << QByteArray("\r\n\r\nW\r\n\r\nWW");
    }
    void linesAreTheRulesAtEveryWidth() {
        QFETCH(QByteArray, text);
        // Two font sizes at three widths make six layouts for each row.
        for (const int pixels : {15, 11}) {
            QFont font = box_->font();
            font.setPixelSize(pixels);
            box_->setFont(font);
            for (const int width : {193, 120, 260}) {
                box_->resize(width, box_->height());
                // The box itself tells how many characters a line holds: filled with W, its second
                // displayed line starts at that count. The filler must be long enough to wrap at
                // each width and font, as lineStart(1) would otherwise be -1 and no column count
                // for the rule.
                box_->setText(std::string(100, 'W'));
                const int columns = box_->lineStart(1);
                box_->setText(text.toStdString());
                const int expected = sample::displayedLines(text.toStdString(), columns);
                QVERIFY2(box_->lineCount() == expected,
                         qPrintable(QStringLiteral("%1 px, %2 columns: %3 lines, the rule %4")
                                        .arg(pixels)
                                        .arg(columns)
                                        .arg(box_->lineCount())
                                        .arg(expected)));
            }
        }
    }

    void everyByteSurvivesTheBox() {
        std::string all;
        for (int b = 0; b < 256; ++b) {
            // CR and LF are left out as single bytes and go in as a pair at the end: 254 values
            // and the break make 256 bytes. Zero is among them, so the text must be handled by
            // length.
            if (b != '\r' && b != '\n')
                all += static_cast<char>(b);
        }
        all += "\r\n";
        box_->setText(all);
        QCOMPARE(bytes(box_->text()), bytes(all));
        QCOMPARE(box_->characterCount(), int(all.size()));
        // A no-break space stays one, not a blank.
        QVERIFY(box_->text().find('\xA0') != std::string::npos);
    }

    void typingEnterAndShiftEnterMakeLineBreaks() {
        box_->setText("");
        QTest::keyClicks(box_, "ab");
        QTest::keyClick(box_, Qt::Key_Return);
        QTest::keyClick(box_, 'c');
        // Qt's own text editors put in a line separator, U+2028, for Shift+Enter and a new
        // paragraph for Enter; both must read back as CR LF.
        QTest::keyClick(box_, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(box_, 'd');
        QCOMPARE(bytes(box_->text()), QByteArray("ab\r\nc\r\nd"));
        QCOMPARE(box_->lineCount(), 3);
    }

    void tabMovesTheFocusOn() {
        // other_ was created second in the same window, so it comes next in the tab order.
        QTest::keyClick(box_, Qt::Key_Tab);
        QVERIFY(other_->hasFocus());
        QVERIFY(box_->text().find('\t') == std::string::npos);
    }

    void foreignCharactersBecomeQuestionMarks() {
        box_->setText("");
        // Ж and € have a CP1251 byte, α has none and becomes one question mark.
        typeText(box_, QStringLiteral("Жα€"));
        QCOMPARE(bytes(box_->text()), bytes(cp("Ж?€")));
        // CR LF, a lone CR, U+2028 and a lone LF each become one CR LF. The emoji is two UTF-16
        // units in the QString but gives a single question mark.
        paste(box_, QStringLiteral("β\r\nЩ\rx\u2028y😀\n"));
        QCOMPARE(bytes(box_->text()), bytes(cp("Ж?€?\r\nЩ\r\nx\r\ny?\r\n")));
        QCOMPARE(box_->characterCount(), int(box_->text().size()));
    }

    // A pasted line is held to a loaded line's bound, counting what stays of the line it goes
    // into; each line cut is told, and the rest goes in as it was.
    void aPastedLineIsBoundAsALoadedOne_data() {
        QTest::addColumn<QByteArray>("before"); // the box's text; the caret, or the selection, is
        QTest::addColumn<int>("from");          // from here
        QTest::addColumn<int>("to");            // to here
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QList<int>>("lengths"); // of the box's lines after
        QTest::addColumn<int>("cut");
        const auto many = [](qsizetype n) { return QString(n, u'x'); };
        const int longest = int(services::kMaxSampleLineBytes);
        QTest::newRow("a 1 MB line into an empty box")
            << QByteArray() << 0 << 0 << many(1 << 20) << QList<int>{longest} << 1;
        QTest::newRow("8,192 characters into an empty box")
            << QByteArray() << 0 << 0 << many(longest) << QList<int>{longest} << 0;
        // The 5,000 already there leave room for 3,192 more under the bound of 8,192. The short
        // line behind the cut one still goes in whole.
        QTest::newRow("5,000 after 5,000, and a short line after")
            << QByteArray(5000, 'a') << 5000 << 5000 << many(5000) + "\nend"
            << QList<int>{longest, 3} << 1;
        // The 3,000 before the caret and the 3,000 after it both count, which leaves room for
        // 2,192 of the 5,000 pasted.
        QTest::newRow("into the middle of a line: what follows counts too")
            << QByteArray(6000, 'a') << 3000 << 3000 << many(5000) << QList<int>{longest} << 1;
        // The selected text goes first: 8,000 less 5,000 leaves 3,000, and 5,000 more make 8,000,
        // so nothing is cut.
        QTest::newRow("over a selection of 5,000")
            << QByteArray(8000, 'a') << 1000 << 6000 << many(5000) << QList<int>{8000} << 0;
        QTest::newRow("three long lines")
            << QByteArray() << 0 << 0 << many(9000) + u'\n' + many(9000) + u'\n' + many(9000)
            << QList<int>{longest, longest, longest} << 3;
    }
    void aPastedLineIsBoundAsALoadedOne() {
        QFETCH(QByteArray, before);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, pasted);
        QFETCH(QList<int>, lengths);
        QFETCH(int, cut);
        int told = 0;
        // Adds up what the calls report, so three cuts may be told in one call or in several.
        box_->onPasteCut = [&](int lines) { told += lines; };
        box_->setText(before.toStdString());
        QTextCursor c = box_->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        box_->setTextCursor(c);
        paste(box_, pasted);
        QList<int> seen;
        // Splits at LF and leaves a CR at the end out of the length. Text ending in a break would
        // add a last entry of 0, so the rows end without one.
        for (const QByteArray& line : bytes(box_->text()).split('\n'))
            seen << int(line.size()) - int(line.endsWith('\r'));
        QCOMPARE(seen, lengths);
        QCOMPARE(told, cut);
        // The handler refers to the local `told`, while the box lives on until cleanup().
        box_->onPasteCut = {};
    }

    void keyHandlerSeesBytesAndMayReplaceThem() {
        // The key comes as a CP1251 byte by reference, and what the handler leaves in it is what
        // goes into the box; "a" passes unchanged.
        box_->onKeyPress = [](unsigned char& key) {
            if (key == 0xE1) // б
                key = 0xC1;  // Б
        };
        box_->setText("");
        typeText(box_, QStringLiteral("aб"));
        QCOMPARE(bytes(box_->text()), bytes(cp("aБ")));
        // Pasted text passes unfiltered.
        paste(box_, QStringLiteral("б"));
        QCOMPARE(bytes(box_->text()), bytes(cp("aБб")));
    }

    // The check's caret rule on real text in a real box: the caret stands in place only at
    // the very end, behind a final line break.
    void caretRuleOnRealText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("anchor"); // -1: nothing selected
        QTest::addColumn<bool>("inPlace");
        // The caret is a Qt position, so the end of this text is 3, though it has four bytes.
        QTest::newRow("AB|CRLF, caret at the end") << QByteArray("AB\r\n") << 3 << -1 << true;
        QTest::newRow("AB|CRLF, caret at the start") << QByteArray("AB\r\n") << 0 << -1 << false;
        QTest::newRow("AB|CRLF, caret before the break")
            << QByteArray("AB\r\n") << 2 << -1 << false;
        QTest::newRow("AB, caret at the end (no break)") << QByteArray("AB") << 2 << -1 << false;
        QTest::newRow("A|CRLF|CRLF, caret at the end")
            << QByteArray("A\r\n\r\n") << 3 << -1 << true;
        QTest::newRow("A|CRLF|CRLF, caret between the breaks")
            << QByteArray("A\r\n\r\n") << 2 << -1 << false;
        QTest::newRow("empty text: in place, the length test refuses it")
            << QByteArray("") << 0 << -1 << true;
        // The anchor is at the end and the cursor at the start; the selection counts by its start,
        // so it is not in place.
        QTest::newRow("selection from the start to the end")
            << QByteArray("AB\r\n") << 0 << 3 << false;
        QTest::newRow("60 W wrapped, then a break, caret at the end")
            << QByteArray(60, 'W').append("\r\n") << 61 << -1 << true;
        // The wrap depends on the font, so -2 asks the test to look it up. lineStart() gives a
        // byte index, which is also the Qt position here because no break comes before it.
        QTest::newRow("60 W wrapped, caret at the start of the second displayed line")
            << QByteArray(60, 'W').append("\r\n") << -2 << -1 << false;
    }
    void caretRuleOnRealText() {
        QFETCH(QByteArray, text);
        QFETCH(int, caret);
        QFETCH(int, anchor);
        QFETCH(bool, inPlace);
        box_->setText(text.toStdString());
        // Positions count Qt's characters, one per paragraph break; -2 is where the box wraps.
        const int position = caret == -2 ? box_->lineStart(1) : caret;
        QTextCursor c = box_->textCursor();
        // Without an anchor both calls set the same position, which leaves the selection empty.
        c.setPosition(anchor < 0 ? position : anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        box_->setTextCursor(c);
        QRadioButton tall;
        QLabel counter;
        const PartView part{box_, &tall, &counter};
        QCOMPARE(sample::caretInPlace(part.caret()), inPlace);
    }

  private:
    std::unique_ptr<QWidget> window_;
    // Both boxes belong to window_ as its children; these pointers are valid only between init()
    // and cleanup().
    TextBox* box_ = nullptr;
    TextBox* other_ = nullptr;
};

// The class has Q_OBJECT and is defined in a .cpp, so the moc output is included below, where the
// class is already known.
QTEST_MAIN(TestTextBox)
#include "tst_textbox.moc"
