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

std::string lengthErrorMessage(const LengthError& error) {
    // Part 2 reads "Во 2 части", the others "В 1 части".
    std::string message = error.part == 2 ? "Во " : "В ";
    message += std::to_string(error.part);
    message += error.tooShort ? " части чека менее 2 символов!" : " части чека более 254 символа !";
    return message;
}

} // namespace sample
