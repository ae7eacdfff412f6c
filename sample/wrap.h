#pragma once

#include "receipt.h"

#include <array>
#include <string_view>

namespace sample {

// A tab in a part's text box reaches the next multiple of 8 characters, so that the box's
// lines can be counted in characters; the box sets its tab stops from this.
inline constexpr int kTabColumns = 8;

// The lines `text` (Windows-1251, CR LF breaks) shows in a part's text box `columns`
// characters wide: the box wraps at any character, in a fixed-pitch font, and the print job
// pauses 150 ms for each line it shows. An empty last line is not counted.
int displayedLines(std::string_view text, int columns);

// Characters one line of each part's text box holds: the box is 193 pixels wide, 183 inside
// its frame and margins, which the fixed-pitch font fills with 20 characters of 9.02 pixels
// (part 1, 15 pixels high) or 27 of 6.61 (parts 2 to 4, 11 pixels high). The command line
// counts a part's lines with these, as the box would show them.
inline constexpr std::array<int, kPartCount> kPartBoxColumns{20, 27, 27, 27};

} // namespace sample
