#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sample {

// Windows-1251, all 256 bytes. Byte 0x98 is unassigned in the code page and maps to U+0098
// (as in the WHATWG index), so every byte survives the way to Unicode and back.
char32_t cp1251ToUnicode(unsigned char byte);

// The byte for a code point, or nothing when Windows-1251 has no such character.
std::optional<unsigned char> unicodeToCp1251(char32_t codePoint);

// Whole strings: UTF-8 for the screen and the terminal, Windows-1251 for everything else.
std::string cp1251ToUtf8(std::string_view bytes);
// Characters that Windows-1251 lacks, and malformed UTF-8, become '?'.
std::string utf8ToCp1251(std::string_view utf8);

} // namespace sample
