#include "textbox.h"

#include "appearance.h"

#include "sample/cp1251.h"
#include "sample/receipt.h"
#include "sample/wrap.h"
#include "services/samplefile.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

namespace gui {

namespace {

QChar fromByte(unsigned char byte) {
    return QChar(static_cast<char16_t>(sample::cp1251ToUnicode(byte)));
}

unsigned char toByte(char32_t codePoint) {
    return sample::unicodeToCp1251(codePoint).value_or(static_cast<unsigned char>('?'));
}

// Text from outside (clipboard, drag and drop, input methods) as the box may hold it: every
// kind of line break becomes a paragraph break, since a line separator (U+2028) would make a
// displayed line break that the text does not have, and foreign characters become "?".
QString sanitized(const QString& text) {
    QString out;
    out.reserve(text.size());
    const auto codePoints = text.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t cp = codePoints[i];
        if (cp == U'\r') {
            if (i + 1 < codePoints.size() && codePoints[i + 1] == U'\n')
                ++i;
            out += QChar(u'\n');
        } else if (cp == U'\n' || cp == 0x2028 || cp == 0x2029) {
            out += QChar(u'\n');
        } else {
            out += fromByte(toByte(cp));
        }
    }
    return out;
}

} // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Qt's word-boundary wrapping looks ahead to the end of each word for every displayed
    // line, which grows with the square of a long unbroken line (a pasted one of 100,000
    // characters took most of a second a keystroke). A receipt line is far shorter than the
    // box is wide, so wrapping anywhere costs nothing in looks and keeps typing linear.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setTabStops();
}

void TextBox::setTabStops() {
    // Qt's tab stops are 80 pixels apart, 8.9 characters of part 1's font and 12.1 of the
    // others': whole characters let a line be counted without the box (chekprint --print).
    setTabStopDistance(sample::kTabColumns * QFontMetricsF(font()).horizontalAdvance(u' '));
}

void TextBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        setTabStops();
}

std::string TextBox::text() const {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(characterCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            bytes += sample::kLineBreak;
        // The block's own text: toPlainText() would turn a no-break space into a blank.
        for (const QChar ch : block.text())
            bytes += static_cast<char>(toByte(ch.unicode()));
    }
    return bytes;
}

void TextBox::setText(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 2, sample::kLineBreak) == 0) {
            text += QChar(u'\n');
            ++i;
        } else {
            text += fromByte(static_cast<unsigned char>(bytes[i]));
        }
    }
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

int TextBox::characterCount() const {
    // One character per byte, and the one paragraph break between blocks is CR LF.
    const QTextDocument* doc = document();
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}

int TextBox::caretPosition() const {
    return toIndex(textCursor().selectionStart());
}

void TextBox::layOut(const QTextBlock& block) const {
    if (block.layout() && block.layout()->lineCount() > 0)
        return;
    // The plain text layout works lazily, block by block as they are painted; asking for a
    // block's rectangle lays it out at the box's current width.
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout()))
        layout->blockBoundingRect(block);
}

int TextBox::lineOfChar(int index) const {
    const int position = toPosition(index);
    const QTextBlock target = document()->findBlock(position);
    int line = 0;
    for (QTextBlock block = document()->begin(); block != target; block = block.next()) {
        layOut(block);
        line += block.layout()->lineCount();
    }
    layOut(target);
    const QTextLine textLine = target.layout()->lineForTextPosition(position - target.position());
    return line + (textLine.isValid() ? textLine.lineNumber() : target.layout()->lineCount() - 1);
}

int TextBox::lineStart(int line) const {
    if (line < 0)
        return -1;
    int first = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        layOut(block);
        const int lines = block.layout()->lineCount();
        if (line < first + lines)
            return toIndex(block.position() + block.layout()->lineAt(line - first).textStart());
        first += lines;
    }
    return -1;
}

int TextBox::lineCount() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        layOut(block);
        lines += block.layout()->lineCount();
    }
    if (document()->lastBlock().length() == 1) // an empty last line is not counted
        --lines;
    return lines;
}

QColor TextBox::normalColor() {
    return QApplication::palette().color(QPalette::Base);
}

void TextBox::setColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    // The text turns with the background: the theme's white on lime would hardly be seen.
    p.setColor(QPalette::Text, textOn(color, QApplication::palette().color(QPalette::Text)));
    setPalette(p);
}

int TextBox::toIndex(int position) const {
    return position + document()->findBlock(position).blockNumber();
}

int TextBox::toPosition(int index) const {
    int start = 0; // index of the block's first byte
    QTextBlock block = document()->begin();
    for (; block.isValid(); block = block.next()) {
        const int length = block.length() - 1;
        // An index into the CR LF behind a block means the end of that block.
        if (index <= start + length + 1 || !block.next().isValid())
            return block.position() + std::clamp(index - start, 0, length);
        start += length + 2;
    }
    return 0;
}

QString TextBox::filterTyped(const QString& typed) const {
    QString out;
    for (const char32_t cp : typed.toUcs4()) {
        if (cp < 0x20 || cp == 0x7F) { // control keys keep their meaning
            out += QChar(static_cast<char16_t>(cp));
            continue;
        }
        unsigned char key = toByte(cp);
        if (onKeyPress)
            onKeyPress(key);
        out += fromByte(key);
    }
    return out;
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        // Shift+Enter would put a line separator inside the paragraph: make it a line break.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & Qt::KeypadModifier,
                        QStringLiteral("\r"), event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    const QString typed = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!typed.isEmpty() && !command) {
        const QString filtered = filterTyped(typed);
        if (filtered != typed) {
            QKeyEvent replaced(event->type(), event->key(), event->modifiers(), filtered,
                               event->isAutoRepeat(), event->count());
            QPlainTextEdit::keyPressEvent(&replaced);
            event->setAccepted(replaced.isAccepted());
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(filterTyped(sanitized(event->commitString())),
                             event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
}

void TextBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    // A pasted line obeys the bound a loaded one does, with what stays of its line beside the
    // selection: the box's cost of a keystroke grows with its line's length.
    const QTextCursor cursor = textCursor();
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    const auto before = static_cast<qsizetype>(cursor.selectionStart() - first.position());
    const auto after =
        static_cast<qsizetype>(last.position() + last.length() - 1 - cursor.selectionEnd());
    QStringList lines = sanitized(source->text()).split(u'\n');
    constexpr auto kLongest = static_cast<qsizetype>(services::kMaxSampleLineBytes);
    int cut = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype beside = (i == 0 ? before : 0) + (i == lines.size() - 1 ? after : 0);
        const qsizetype room = std::max<qsizetype>(kLongest - beside, 0);
        if (lines[i].size() > room) {
            lines[i].truncate(room);
            ++cut;
        }
    }
    insertPlainText(lines.join(u'\n'));
    if (cut > 0 && onPasteCut)
        onPasteCut(cut);
}

} // namespace gui
