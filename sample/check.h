#pragma once

#include "receipt.h"

#include <array>
#include <optional>

namespace sample {

inline constexpr int kMinPartLength = 2;
inline constexpr int kMaxPartLength = 254;

// What the check needs to know of one part's text box.
struct PartCaret {
    int characterCount = 0;
    int caret = 0;     // index of the first selected character, or of the caret
    int caretLine = 0; // displayed line holding the caret, from 0
    int lineStart = 0; // index of the first character of that line
    int lineCount = 0; // displayed lines, without an empty last one
};

struct LengthError {
    int part = 0; // 1 to 4
    bool tooShort = false;
};

struct CheckResult {
    // Set when a part failed the length test; the caret test did not run then.
    std::optional<LengthError> lengthError;
    std::array<bool, kPartCount> caretInPlace{};
    bool ready() const;
};

// The caret stands in place when it is at the start of the empty line behind the last line,
// that is, behind a final line break at the very end of the text.
bool caretInPlace(const PartCaret& part);

CheckResult checkSample(const std::array<PartCaret, kPartCount>& parts);

} // namespace sample
