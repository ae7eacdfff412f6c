/*
 * Judges the parts of a sample before printing. Lengths are tested first, and one bad length ends
 * the check; otherwise each part's text is searched for bytes that print as capitals and its caret
 * position is tested. The result's methods then combine these findings into one verdict.
 */
#include "check.h"

#include <algorithm>

namespace sample {

namespace {

constexpr unsigned char kDeviceCapitals = 0x80; // А in the device code; Я is 0x9F
constexpr unsigned char kCapitalA = 0xC0;       // А in Windows-1251

} // namespace

bool printsAsCapital(unsigned char byte) {
    return byte >= kDeviceCapitals && byte < kDeviceCapitals + 32;
}

unsigned char printedCapital(unsigned char byte) {
    // Holds only for bytes that printsAsCapital accepts: 0x93 gives 0x93 - 0x80 + 0xC0 = 0xD3.
    return static_cast<unsigned char>(byte - kDeviceCapitals + kCapitalA);
}

std::vector<Misprint> misprints(std::string_view text) {
    std::vector<Misprint> found;
    int line = 1;
    for (const std::string_view l : textLines(text)) {
        for (const char c : l) {
            const Misprint m{static_cast<unsigned char>(c), line};
            // Equality covers byte and line, so a repeat on the same line is dropped but one on a
            // later line is kept.
            if (printsAsCapital(m.byte) && std::find(found.begin(), found.end(), m) == found.end())
                found.push_back(m);
        }
        ++line;
    }
    return found;
}

bool CheckResult::misprinted() const {
    return std::any_of(misprints.begin(), misprints.end(),
                       [](const std::vector<Misprint>& m) { return !m.empty(); });
}

bool CheckResult::caretsInPlace() const {
    return std::all_of(caretInPlace.begin(), caretInPlace.end(),
                       [](bool inPlace) { return inPlace; });
}

bool CheckResult::ready() const {
    return !lengthError && !misprinted() && caretsInPlace();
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
            // The caret flags are still false here and the misprint lists empty, so misprinted()
            // being false proves nothing without lengthError.
            return result;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        result.misprints[i] = misprints(parts[i].text);
        result.caretInPlace[i] = caretInPlace(parts[i]);
    }
    return result;
}

} // namespace sample
