/*
 * Gathers one receipt part's state from its controls at the moment of the call, for the check, the
 * print job and the counter.
 */
#include "partview.h"

#include "textbox.h"

#include <QLabel>
#include <QRadioButton>

namespace gui {

sample::PartCaret PartView::caret() const {
    sample::PartCaret c;
    c.characterCount = memo->characterCount();
    c.caret = memo->caretPosition();
    // The order matters: the line is found from the caret, and the line's start from that line.
    c.caretLine = memo->lineOfChar(c.caret);
    c.lineStart = memo->lineStart(c.caretLine);
    c.lineCount = memo->lineCount();
    c.text = memo->text();
    return c;
}

print::PrintPart PartView::printPart() const {
    return {memo->text(), tall->isChecked(), memo->lineCount()};
}

void PartView::showCount() const {
    counter->setText(QString::number(memo->characterCount()));
}

} // namespace gui
