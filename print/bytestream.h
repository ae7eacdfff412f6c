#pragma once

#include "sample/receipt.h"

#include <array>
#include <cstdint>
#include <string>

namespace print {

inline constexpr std::uint8_t kStartByte = 0x04;
inline constexpr std::uint8_t kTallFont = 0xAA;
inline constexpr std::uint8_t kNormalFont = 0x00;
inline constexpr int kMinBrightness = 1;
inline constexpr int kMaxBrightness = 8;
inline constexpr int kDefaultBrightness = 4; // the brightness field at start
inline constexpr int kMaxPartBytes = 255;    // what the length byte can describe

struct PrintPart {
    std::string text; // Windows-1251, CR LF line breaks
    bool tall = false;
    int lineCount = 0; // displayed lines, as the window counts them
};

using PrintParts = std::array<PrintPart, sample::kPartCount>;

// Brightness code and the start byte, sent once before part 1.
std::string encodeHeader(int brightness);
// Font byte, length byte and the text in device code. The text must fit the length byte.
std::string encodePartBlock(const PrintPart& part);
// The whole stream of one job, as the printer receives it.
std::string encodeJob(int brightness, const PrintParts& parts);

} // namespace print
