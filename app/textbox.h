#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <string_view>

class QTextBlock;

namespace gui {

// A part's multi-line text box, seen the way the receipt sample needs it: the text is
// Windows-1251 bytes with CR LF line breaks, and every index below is an index into those
// bytes (a line break counts 2). Lines are the lines the box displays, wrapped at the width it
// has been shown with; they are counted right also before the first paint. The box wraps at
// any character and tabs reach every 8th: in a fixed-pitch font its lines are those of
// sample::displayedLines for as many characters as one of its lines holds.
//
// The box only ever holds characters that Windows-1251 has: anything else becomes "?" as it
// comes in, typed or pasted, so what is shown is what is counted, saved and printed.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextBox(QWidget* parent = nullptr);

    std::string text() const;
    void setText(std::string_view bytes); // leaves the caret at the very end
    int characterCount() const;
    // Index of the first selected character; the caret's index when nothing is selected.
    int caretPosition() const;
    // Index, from 0, of the displayed line that holds the character at `index`.
    int lineOfChar(int index) const;
    // Index of the first character of displayed line `line`, or -1 past the last line.
    int lineStart(int line) const;
    // Displayed lines, not counting an empty last line.
    int lineCount() const;
    void setColor(const QColor& color);
    static QColor normalColor();

    // Called for every character typed, before it goes in, as a Windows-1251 byte; the
    // handler may replace it. Pasted text does not pass through here.
    std::function<void(unsigned char& key)> onKeyPress;
    // Called after a paste whose `lines` lines were cut to services::kMaxSampleLineBytes
    // characters (with what stays of the line they went into), as a loaded file's lines are
    // bounded; the rest of the text went in.
    std::function<void(int lines)> onPasteCut;

  protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    void setTabStops();
    QString filterTyped(const QString& typed) const;
    void layOut(const QTextBlock& block) const;
    int toPosition(int index) const;
    int toIndex(int position) const;
};

} // namespace gui
