#pragma once

#include "receipt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sample {

// A ".chek" file holds, for each part in order: a count line c = text lines + 1, the c - 1 text
// lines, and an empty closing line, every line ended by CR LF. The count is read into 8 bits, so
// a part can be stored with at most 254 text lines.
inline constexpr int kMaxStoredLines = 254;

// The first part (1 to 4) with more text lines than a file can hold, if any.
std::optional<int> partWithTooManyLines(const PartTexts& parts);

// The file's bytes. Every part must fit (see partWithTooManyLines).
std::string writeChek(const PartTexts& parts);

struct ChekReadResult {
    PartTexts parts;
    // Set when a count line did not convert: that line, as it stands in the file.
    std::optional<std::string> badCountLine;
    bool ok() const { return !badCountLine; }
};

// Reads the whole file; on a bad count line the parts read so far are of no use to the caller.
// A file that ends where the count line of part 3 or 4 would stand leaves those parts empty.
ChekReadResult readChek(std::string_view file);

// A count line: leading blanks, then a signed decimal within 32 bits, or up to 8 hexadecimal
// digits behind "$", "x", "X", "0x" or "0X"; nothing may follow.
std::optional<std::int32_t> convertCountLine(std::string_view line);

} // namespace sample
