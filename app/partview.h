#pragma once

#include "print/bytestream.h"
#include "sample/check.h"

#include <array>

class QLabel;
class QRadioButton;
class TextBox;

// Characters one line of each part's text box holds: the box is 193 pixels wide, 183 inside
// its frame and margins, which the fixed-pitch font fills with 20 characters of 9.02 pixels
// (part 1, 15 pixels high) or 27 of 6.61 (parts 2 to 4, 11 pixels high). The command line
// counts a part's lines with these, as the box would show them.
inline constexpr std::array<int, sample::kPartCount> kPartBoxColumns{20, 27, 27, 27};

// One receipt part as the window shows it: its text box, its "шрифт высокий" button and its
// counter. The sample has no copy of its own: each of these reads the controls as they stand.
struct PartView {
    TextBox* memo = nullptr;
    QRadioButton* tall = nullptr;
    QLabel* counter = nullptr;

    // What the check needs: the count and where the caret stands.
    sample::PartCaret caret() const;
    // What the print job sends: the text, the font and the lines to pause for.
    print::PrintPart printPart() const;
    // Puts the character count into the counter.
    void showCount() const;
};
