#pragma once

#include <string_view>

namespace sample {

// A tab in a part's text box reaches the next multiple of 8 characters, so that the box's
// lines can be counted in characters; the box sets its tab stops from this.
inline constexpr int kTabColumns = 8;

// The lines `text` (Windows-1251, CR LF breaks) shows in a part's text box `columns`
// characters wide: the box wraps at any character, in a fixed-pitch font, and the print job
// pauses 150 ms for each line it shows. An empty last line is not counted.
int displayedLines(std::string_view text, int columns);

} // namespace sample
