/*
 * Turns the four parts into one sequence of bytes and back. Writing cuts each text with textLines
 * and puts the number of its lines plus one ahead of them; reading takes that number, fetches that
 * many lines and drops the last. Reading only moves forward, so a wrong count shifts the place
 * where the next count line is sought. A text without a final line break comes back with one.
 * writeChek does not test the line limit itself, so partWithTooManyLines has to be asked first.
 */
#include "chekfile.h"

#include <algorithm>

namespace sample {

namespace {

// Lines end at LF; a CR is never part of a line. Reading behind the end yields empty lines.
class LineReader {
  public:
    // Keeps a view, not a copy: the data must outlive the reader.
    explicit LineReader(std::string_view data) : rest_(data) {}

    bool atEnd() const { return rest_.empty(); }

    std::string next() {
        const auto end = rest_.find('\n');
        const auto raw = rest_.substr(0, end);
        // Without an LF, `end` is npos and `end + 1` would wrap to 0: nothing would be removed and
        // atEnd() would never become true.
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        std::string line;
        line.reserve(raw.size());
        std::copy_if(raw.begin(), raw.end(), std::back_inserter(line),
                     [](char c) { return c != '\r'; });
        return line;
    }

  private:
    std::string_view rest_;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> convertHex(std::string_view digits) {
    // Eight digits fill the 32 bits; a ninth would push the first one out. Leading zeros count as
    // digits too.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // From 80000000 up the result is negative: FFFFFFFF becomes -1.
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> convertDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The negative side reaches one further: -2147483648 converts, 2147483648 does not. Testing
    // after each digit also keeps the 64-bit value from overflowing, however long the text is.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::optional<int> partWithTooManyLines(const PartTexts& parts) {
    for (int i = 0; i < kPartCount; ++i) {
        if (textLines(parts[static_cast<std::size_t>(i)]).size() > kMaxStoredLines)
            return i + 1;
    }
    return std::nullopt;
}

std::string writeChek(const PartTexts& parts) {
    std::string out;
    for (const auto& text : parts) {
        const auto lines = textLines(text);
        // Two text lines give "3", the lines and an empty line; an empty part gives "1" and an
        // empty line.
        out += std::to_string(lines.size() + 1);
        out += kLineBreak;
        for (const auto line : lines) {
            out += line;
            out += kLineBreak;
        }
        out += kLineBreak;
    }
    return out;
}

ChekReadResult readChek(std::string_view file) {
    ChekReadResult result;
    LineReader reader(file);
    for (int i = 0; i < kPartCount; ++i) {
        // A file may end after the block of part 2: the rest stays empty.
        if (i >= 2 && reader.atEnd())
            break;
        // For parts 1 and 2 the end of the data gives an empty line here, which does not convert:
        // an empty file is reported as a bad count line that is itself empty.
        std::string countLine = reader.next();
        const auto value = convertCountLine(countLine);
        if (!value) {
            result.badCountLine = std::move(countLine);
            return result;
        }
        // Only the low 8 bits count: 257 acts as 1 and -1 as 255. With 0 the loop below reads
        // nothing, not even a closing line.
        const int c = static_cast<int>(static_cast<std::uint32_t>(*value) & 0xFFu);
        auto& text = result.parts[static_cast<std::size_t>(i)];
        for (int line = 0; line < c; ++line) {
            const std::string content = reader.next();
            if (line < c - 1) { // the last one read is the empty closing line
                text += content;
                text += kLineBreak;
            }
        }
    }
    return result;
}

std::optional<std::int32_t> convertCountLine(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    line.remove_prefix(first);
    // A bare "$" leaves no digits and is refused by convertHex. A sign before a prefix, as in
    // "-$5", goes to convertDecimal, which stops at the "$".
    if (line.front() == '$' || line.front() == 'x' || line.front() == 'X')
        return convertHex(line.substr(1));
    if (line.size() >= 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X'))
        return convertHex(line.substr(2));
    return convertDecimal(line);
}

} // namespace sample
