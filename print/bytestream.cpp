/*
 * Builds the bytes of a job: a two-byte header, then for each part its font, its length and its
 * translated text.
 */
#include "bytestream.h"

#include "devicecode.h"

#include <algorithm>

namespace print {

std::string encodeHeader(int brightness) {
    // Brightness counts from 1, the code from 0: 4 gives 3, and 12 is clamped to 8 and gives 7.
    const int code = std::clamp(brightness, kMinBrightness, kMaxBrightness) - 1;
    return {static_cast<char>(code), static_cast<char>(kStartByte)};
}

std::string encodePartBlock(const PrintPart& part) {
    std::string block;
    block.reserve(part.text.size() + 2);
    block += static_cast<char>(part.tall ? kTallFont : kNormalFont);
    block += static_cast<char>(static_cast<std::uint8_t>(part.text.size()));
    // One byte becomes one byte, so the length already written stays right.
    for (const char c : part.text)
        block += static_cast<char>(kodirowka(static_cast<unsigned char>(c)));
    return block;
}

std::string encodeJob(int brightness, const PrintParts& parts) {
    std::string stream = encodeHeader(brightness);
    for (const auto& part : parts)
        stream += encodePartBlock(part);
    return stream;
}

} // namespace print
