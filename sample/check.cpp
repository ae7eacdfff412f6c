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

std::string partSubject(int part) {
    // Part 2 reads "Во 2 части", the others "В 1 части".
    return (part == 2 ? "Во " : "В ") + std::to_string(part) + " части чека";
}

std::string lengthErrorMessage(const LengthError& error) {
    return partSubject(error.part) +
           (error.tooShort ? " менее 2 символов!" : " более 254 символа !");
}

} // namespace sample
