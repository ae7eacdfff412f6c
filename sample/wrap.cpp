#include "wrap.h"

#include "receipt.h"

#include <algorithm>

namespace sample {

namespace {

constexpr unsigned char kSoftHyphen = 0xAD;

// Blanks do not wrap: at the box's edge they hang behind the line, and the next line begins
// with the next character. A form feed takes no column. A tab hangs too, but a tab that
// reaches past the edge ends its line at once.
bool isBlank(unsigned char c) {
    return c == ' ' || c == '\v' || c == '\f';
}

// The lines one text line takes: Qt's line breaking in the box, which wraps anywhere, put in
// whole characters, since every character of its fixed-pitch font is one column wide
// (tst_textbox holds the box to it).
class LineWrap {
  public:
    explicit LineWrap(int columns) : columns_(columns) {}

    int lines(std::string_view line) {
        for (std::size_t i = 0; i < line.size();) {
            if (full_) { // what ended a line begins a new one only when something follows
                newLine();
                full_ = false;
            }
            const auto c = static_cast<unsigned char>(line[i]);
            if (c == '\t') {
                // The blanks before a tab go onto its line, or hang behind it and the tab
                // begins the next one.
                if (!fits(0))
                    newLine();
                else if (blanks_)
                    place(0);
                blankWidth_ += kTabColumns - used_ % kTabColumns;
                blanks_ = true;
                ++i;
                if (!fits(0))
                    full_ = true;
                else
                    place(0);
            } else if (isBlank(c)) {
                for (; i < line.size() && isBlank(static_cast<unsigned char>(line[i])); ++i) {
                    blankWidth_ += line[i] == '\f' ? 0 : 1;
                    blanks_ = true;
                }
                // Blanks wider than the whole line end it, with nothing after them.
                if (blankWidth_ > columns_)
                    full_ = true;
            } else {
                // A soft hyphen takes no column, but where the box would break behind it (not
                // before a blank or another one) its hyphen needs a column to stay on the line.
                const bool softHyphen = c == kSoftHyphen;
                const auto next =
                    i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : '\0';
                const bool hyphen =
                    softHyphen && used_ > 0 && !isBlank(next) && next != kSoftHyphen;
                if (!fits((softHyphen ? 0 : 1) + (hyphen ? 1 : 0)))
                    newLine();
                place(softHyphen ? 0 : 1);
                ++i;
            }
        }
        return lines_;
    }

  private:
    // The first character of a line always stays on it, whatever blanks stand before it.
    bool fits(int width) const { return !holds_ || used_ + blankWidth_ + width <= columns_; }
    void place(int width) {
        used_ += blankWidth_ + width;
        blankWidth_ = 0;
        blanks_ = false;
        holds_ = true;
    }
    void newLine() {
        ++lines_;
        used_ = 0;
        blankWidth_ = 0;
        blanks_ = false;
        holds_ = false;
    }

    int columns_;
    int lines_ = 1;
    int used_ = 0;        // columns taken by what stands on the line
    bool holds_ = false;  // something stands on the line, be it of no width
    int blankWidth_ = 0;  // blanks behind the last character, not yet placed
    bool blanks_ = false; // there are such blanks, be they of no width
    bool full_ = false;   // the line has ended
};

} // namespace

int displayedLines(std::string_view text, int columns) {
    int lines = 0;
    for (const std::string_view line : textLines(text))
        lines += LineWrap(std::max(columns, 1)).lines(line);
    return lines;
}

} // namespace sample
