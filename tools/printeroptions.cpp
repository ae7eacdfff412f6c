#include "printeroptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <getopt.h>
#include <iterator>
#include <string>
#include <utility>

namespace tools {

namespace {

// A whole number of at least 0, or -1 for anything else ("abc", "5x", "-2"), which the
// caller refuses: atoi would take "abc" for 0, a printer that never leaves.
int wholeNumber(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > 1000000)
        return -1;
    return static_cast<int>(value);
}

// "1,3": the parts that get a reply; an empty list, none.
bool parseAnswers(const std::string& list, std::array<bool, 3>& answers) {
    answers.fill(false);
    std::size_t from = 0;
    while (from < list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string item = list.substr(from, comma - from);
        if (item.size() != 1 || item[0] < '1' || item[0] > '3')
            return false;
        answers[static_cast<std::size_t>(item[0] - '1')] = true;
        from = comma + 1;
    }
    return true;
}

// "1200" for every part, or "3000,0,0" one a part: milliseconds.
bool parseDelays(const std::string& list, std::array<int, 3>& delays) {
    std::array<int, 3> got{};
    std::size_t n = 0;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (n == got.size())
            return false;
        got[n] = wholeNumber(list.substr(from, comma - from).c_str());
        if (got[n++] < 0)
            return false;
        from = comma + 1;
    }
    if (n == 1)
        got.fill(got[0]);
    else if (n != got.size())
        return false;
    delays = got;
    return true;
}

// "\r\nlogin: " as a shell writes it: \r, \n, \t, \\ and \xHH are those bytes; any other
// backslash is refused.
bool unescape(const std::string& text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            const std::string digits = text.substr(i + 1, 2);
            if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
                !std::isxdigit(static_cast<unsigned char>(digits[1])))
                return false;
            bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// "06", "0615": bytes in hexadecimal, two digits each, at least one.
bool parseHexBytes(const std::string& text, std::string& bytes) {
    if (text.empty() || text.size() % 2 != 0)
        return false;
    std::string got;
    for (std::size_t i = 0; i < text.size(); i += 2)
        got += "\\x" + text.substr(i, 2);
    return unescape(got, bytes);
}

// "1500,\r\nlogin: ": the milliseconds after the open, and the text.
bool parseSay(const std::string& value, Options& o) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        return false;
    o.sayMs = wholeNumber(value.substr(0, comma).c_str());
    return o.sayMs >= 0 && unescape(value.substr(comma + 1), o.sayText) && !o.sayText.empty();
}

// The options' ids for getopt_long, which says nothing itself (opterr): a wrong line gets the
// usage, status 2.
enum Id : int {
    kSilent = 256, // above every character, so that no short option is taken for one
    kSlow,
    kHex,
    kCount,
    kLink,
    kStream,
    kAnswer,
    kEcho,
    kEchoFirst,
    kCookedEcho,
    kDelay,
    kReplyBytes,
    kNoise,
    kUnpaced,
    kAtOpen,
    kSay,
    kAnswerback,
};

constexpr option kLongOptions[] = {
    {"silent", no_argument, nullptr, kSilent},
    {"slow", required_argument, nullptr, kSlow},
    {"hex", no_argument, nullptr, kHex},
    {"count", required_argument, nullptr, kCount},
    {"link", required_argument, nullptr, kLink},
    {"stream", required_argument, nullptr, kStream},
    {"answer", required_argument, nullptr, kAnswer},
    {"echo", no_argument, nullptr, kEcho},
    {"echo-first", required_argument, nullptr, kEchoFirst},
    {"cooked-echo", no_argument, nullptr, kCookedEcho},
    {"delay", required_argument, nullptr, kDelay},
    {"reply-bytes", required_argument, nullptr, kReplyBytes},
    {"noise", required_argument, nullptr, kNoise},
    {"unpaced", no_argument, nullptr, kUnpaced},
    {"at-open", required_argument, nullptr, kAtOpen},
    {"say", required_argument, nullptr, kSay},
    {"answerback", required_argument, nullptr, kAnswerback},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The options that take a whole number, and where it goes.
constexpr std::pair<int, int Options::*> kNumbers[] = {
    {kSlow, &Options::slowMs},         {kCount, &Options::count},
    {kEchoFirst, &Options::echoFirst}, {kReplyBytes, &Options::replyBytes},
    {kNoise, &Options::noiseMs},
};

} // namespace

Parsed parseOptions(int argc, char** argv, Options& o) {
    opterr = 0;
    optind = 0; // glibc's way to read a line from its start, whatever was read before
    // "+": the options end at the first word that is none, which is refused below.
    for (int id = 0; (id = ::getopt_long(argc, argv, "+h", kLongOptions, nullptr)) != -1;) {
        const std::string value = optarg ? optarg : "";
        switch (id) {
        case kSilent:
            o.silent = true;
            break;
        case kHex:
            o.hex = true;
            break;
        case kEcho:
            o.echo = true;
            break;
        case kCookedEcho:
            o.cookedEcho = true;
            break;
        case kUnpaced:
            o.unpaced = true;
            break;
        case kAtOpen:
            if (!parseHexBytes(value, o.atOpen))
                return Parsed::Refused;
            break;
        case kSay:
            if (!parseSay(value, o))
                return Parsed::Refused;
            break;
        case kAnswerback:
            if (!unescape(value, o.answerback) || o.answerback.empty())
                return Parsed::Refused;
            break;
        case kAnswer:
            if (!parseAnswers(value, o.answers))
                return Parsed::Refused;
            o.answersGiven = true;
            break;
        case kDelay:
            if (!parseDelays(value, o.delayMs))
                return Parsed::Refused;
            break;
        case kLink:
            o.link = value;
            break;
        case kStream:
            o.streamFile = value;
            break;
        case 'h':
            return Parsed::Help;
        default: {
            const auto* number = std::find_if(std::begin(kNumbers), std::end(kNumbers),
                                              [id](const auto& n) { return n.first == id; });
            // Else '?': an unknown or ambiguous name, a value missing, or one for a flag.
            if (number == std::end(kNumbers))
                return Parsed::Refused;
            int& into = o.*(number->second);
            into = wholeNumber(optarg);
            if (into < 0)
                return Parsed::Refused;
        }
        }
    }
    return optind == argc ? Parsed::Run : Parsed::Refused;
}

} // namespace tools
