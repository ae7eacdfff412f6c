#pragma once

#include "receipt.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    std::string text;  // Windows-1251 bytes, CR LF between lines
};

struct LengthError {
    int part = 0; // 1 to 4
    bool tooShort = false;
};

// The printer's device code puts the capitals А to Я at 0x80 to 0x9F, so a Windows-1251
// character of that row (“ ” ‘ ’ „ – — … € • and the rest) comes out as a capital: 0x80 + k
// as А + k. Text pasted from a word processor is full of them. The bytes stay as typed (a
// stored file prints as before); the check and the preview tell of them before the paper does.
bool printsAsCapital(unsigned char byte);
unsigned char printedCapital(unsigned char byte); // the Windows-1251 capital that comes out

// One such character: each one is told once for each text line it stands in.
struct Misprint {
    unsigned char byte = 0; // as typed
    int line = 0;           // text line, from 1
    friend bool operator==(const Misprint&, const Misprint&) = default;
};
// In the order of the text.
std::vector<Misprint> misprints(std::string_view text);

struct CheckResult {
    // Set when a part failed the length test; the tests below did not run then.
    std::optional<LengthError> lengthError;
    std::array<std::vector<Misprint>, kPartCount> misprints{};
    std::array<bool, kPartCount> caretInPlace{};
    bool misprinted() const; // any part has a character the printer prints as a capital
    bool caretsInPlace() const;
    bool ready() const;
};

// The caret stands in place when it is at the start of the empty line behind the last line,
// that is, behind a final line break at the very end of the text.
bool caretInPlace(const PartCaret& part);

CheckResult checkSample(const std::array<PartCaret, kPartCount>& parts);

} // namespace sample
