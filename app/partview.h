#pragma once

#include "print/bytestream.h"
#include "sample/check.h"

class QLabel;
class QRadioButton;

namespace gui {
class TextBox;

// One receipt part as the window shows it: its text box, its "шрифт высокий" button and its
// counter. The sample has no copy of its own: each of these reads the controls as they stand.
struct PartView {
    TextBox* memo = nullptr;
    QRadioButton* tall = nullptr;
    QLabel* counter = nullptr;

    // What the check needs: the count, where the caret stands, and the text.
    sample::PartCaret caret() const;
    // What the print job sends: the text, the font and the lines to pause for.
    print::PrintPart printPart() const;
    // Puts the character count into the counter.
    void showCount() const;
};

} // namespace gui
