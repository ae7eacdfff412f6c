#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sample {

// A part's text: Windows-1251 bytes, lines separated by CR LF.
inline constexpr std::string_view kLineBreak = "\r\n";
inline constexpr int kPartCount = 4;

using PartTexts = std::array<std::string, kPartCount>;

// The font of each part when the window opens: parts 1 and 3 tall.
inline constexpr std::array<bool, kPartCount> kTallAtStart{true, false, true, false};

// The sample every run starts with.
const PartTexts& defaultSample();

// The text cut at every CR LF; the empty remainder behind a final CR LF is not a line.
std::vector<std::string_view> textLines(std::string_view text);

} // namespace sample
