#include "check.h"

#include <algorithm>

namespace sample {

bool CheckResult::ready() const {
    return !lengthError && std::all_of(caretInPlace.begin(), caretInPlace.end(),
                                       [](bool inPlace) { return inPlace; });
}

bool caretInPlace(const PartCaret& part) {
    return part.caret == part.lineStart && part.caretLine == part.lineCount;
}

CheckResult checkSample(const std::array<PartCaret, kPartCount>& parts) {
    CheckResult result;
    for (int i = 0; i < kPartCount; ++i) {
        const int n = parts[static_cast<std::size_t>(i)].characterCount;
        if (n < kMinPartLength || n > kMaxPartLength) {
            result.lengthError = LengthError{i + 1, n < kMinPartLength};
            return result;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        result.caretInPlace[i] = caretInPlace(parts[i]);
    return result;
}

} // namespace sample
