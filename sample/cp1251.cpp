/*
 * Converts between a single-byte code page and UTF-8, with the Unicode code point as the step
 * between. Bytes below 0x80 stand for themselves; for the upper half one table is indexed by byte,
 * and a second, sorted from it at compile time, is searched by code point. A change to the first
 * table therefore reaches both directions. The way from UTF-8 checks each sequence itself and
 * reports no error: what it cannot convert becomes '?'.
 */
#include "cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sample {

namespace {

// Bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

using Reverse = std::array<std::pair<char16_t, unsigned char>, 128>;

// Pairs each code point with its byte, so entry 0 starts as 0x0402 with 0x80. Sorting by code
// point, the pair's first member, is what the binary search in unicodeToCp1251 relies on.
constexpr Reverse makeReverse() {
    Reverse r{};
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        r[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(r.begin(), r.end());
    return r;
}

constexpr Reverse kReverse = makeReverse();

// U+0410 is split into its upper bits 0x10 and lower six bits 0x10, giving D0 90; U+20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Every character of the code page lies in the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

char32_t cp1251ToUnicode(unsigned char byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{kHigh[byte - 0x80u]};
}

std::optional<unsigned char> unicodeToCp1251(char32_t codePoint) {
    if (codePoint < 0x80)
        return static_cast<unsigned char>(codePoint);
    // Has to come before the cast to 16 bits, which would cut U+10410 down to U+0410 and find a
    // letter.
    if (codePoint > 0xFFFF)
        return std::nullopt;
    const auto key = static_cast<char16_t>(codePoint);
    const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), key,
                                     [](const auto& entry, char16_t k) { return entry.first < k; });
    // The search stops at the first entry not below the key, so a missing code point lands on a
    // neighbour or at the end.
    if (it == kReverse.end() || it->first != key)
        return std::nullopt;
    return it->second;
}

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Two bytes suit Cyrillic letters; a character such as 0x88 needs three, and the string then
    // grows by itself.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        appendUtf8(out, cp1251ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1251(std::string_view utf8) {
    std::string out;
    // Enough for any input: a sequence of one to four bytes yields one byte, and so does each
    // malformed byte.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07u;
        } else {
            // A continuation byte with no lead before it, or a byte from F8 up.
            out += '?';
            ++i;
            continue;
        }
        // The last byte of the sequence must lie within the text; this keeps the loop's index in
        // range when the text ends in the middle of a character.
        bool ok = i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((cont & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cont & 0x3Fu);
        }
        // An overlong form (C1 81 for 'A', C0 80 for NUL), a surrogate or a code point past
        // Unicode's last is malformed too: each of its bytes becomes '?', as a decoder that
        // replaces the longest bad prefix does.
        constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // `extra` picks the least code point that needs this length: C1 81 decodes to 0x41, below
        // 0x80, and is refused. Leads F5 to F7 are caught by the upper bound.
        if (ok && (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        i += 1 + static_cast<std::size_t>(extra);
        // A well-formed character that the code page lacks costs a single '?', whatever its
        // length: C3 A9 gives one.
        out += static_cast<char>(unicodeToCp1251(cp).value_or('?'));
    }
    return out;
}

} // namespace sample
