// A printer on a pseudo-terminal: type the path it prints into the port box and press print.
// It decodes the byte stream, answers after parts 1 to 3 as the printer does, and shows each
// receipt as it would come out. Its line keeps the port's speed, as a cable does: a byte has
// reached it once the bytes before it have crossed, and what it sends goes no faster.

#include "print/bytestream.h"
#include "print/receiptdecoder.h"
#include "sample/cp1251.h"
#include "sample/plural.h"
#include "sample/receipt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <getopt.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr unsigned char kReply = 0x06;
constexpr unsigned char kEnq = 0x05; // a terminal's query for its answerback (--answerback)

using Clock = std::chrono::steady_clock;

// One byte on a line at 9600 baud, 8N1: ten bits.
constexpr std::chrono::microseconds kByteTime{1042};

struct Options {
    bool silent = false;
    int slowMs = 0;
    bool hex = false;
    int count = 0; // receipts to take before leaving; 0: until interrupted
    std::string link;
    std::string streamFile;
    std::array<bool, 3> answers{true, true, true}; // --answer: the parts 1 to 3 that get a reply
    bool answersGiven = false;
    // Every byte sent back as it comes, as a loopback plug does; no replies unless --answer.
    bool echo = false;
    int echoFirst = -1;      // --echo-first: only so many bytes of each receipt come back
    bool cookedEcho = false; // back through a terminal line in canonical mode
    // --delay: each part's reply that long after the part came, the printer reading on meanwhile.
    std::array<int, 3> delayMs{0, 0, 0};
    int replyBytes = 1; // --reply-bytes: bytes in each reply
    // --noise: a byte of noise that often while a receipt comes; no replies unless --answer.
    int noiseMs = 0;
    bool unpaced = false;   // --unpaced: every byte at once, not at the line's speed
    std::string atOpen;     // --at-open: sent the moment the program opens the port
    int sayMs = -1;         // --say: so long after the open,
    std::string sayText;    // this is sent, as a getty's prompt
    std::string answerback; // --answerback: sent for each 05 received, as a terminal's
};

volatile sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

void usage(std::FILE* out) {
    std::fputs("Виртуальный принтер чеков на псевдотерминале.\n"
               "Использование: chekprint-virtual-printer [параметры]\n"
               "  --silent        не отвечать принтерным байтом после частей 1-3\n"
               "  --slow МС       отвечать с задержкой в МС миллисекунд\n"
               "  --hex           показывать шестнадцатеричный дамп каждого чека\n"
               "  --count N       выйти после N чеков, когда порт закроют\n"
               "  --link ПУТЬ     создать ссылку ПУТЬ на устройство порта\n"
               "  --stream ФАЙЛ   дописывать в ФАЙЛ байты каждого принятого чека\n"
               "  --answer СПИСОК отвечать только после этих частей (через запятую, из 1-3)\n"
               "  --echo          возвращать каждый байт, как заглушка-петля; отвечать, только\n"
               "                  если указан --answer\n"
               "  --echo-first N  возвращать только первые N байт каждого чека, без ответов\n"
               "  --cooked-echo   возвращать байты через линию терминала в обычном режиме\n"
               "                  (^C вместо 03, CR LF вместо CR), без ответов\n"
               "  --delay МС[,МС,МС]\n"
               "                  отвечать на часть через МС миллисекунд после неё (одно число\n"
               "                  для всех частей или по одному на часть), продолжая читать\n"
               "  --reply-bytes N отвечать на часть N байтами\n"
               "  --noise МС      посылать байт помех каждые МС миллисекунд, пока идёт чек;\n"
               "                  отвечать, только если указан --answer\n"
               "  --unpaced       принимать и посылать байты мгновенно, а не со скоростью\n"
               "                  линии 9600 бод (байт за 1,042 мс)\n"
               "  --at-open БАЙТЫ послать БАЙТЫ (шестнадцатеричные, например 06), как только\n"
               "                  программа откроет порт и задаст его настройки (эхо выключено;\n"
               "                  через 200 мс в любом случае); до открытия порт в настройках\n"
               "                  системы по умолчанию (с эхом)\n"
               "  --say МС,ТЕКСТ  послать ТЕКСТ через МС миллисекунд после открытия порта\n"
               "                  (\\r, \\n, \\t, \\\\ и \\xHH в нём - управляющие байты)\n"
               "  --answerback ТЕКСТ\n"
               "                  посылать ТЕКСТ на каждый принятый байт 05 (ENQ), как терминал\n"
               "  --help          эта справка\n",
               out);
}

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

// The options as GNU programs take them (getopt_long): "--delay 100" and "--delay=100" alike,
// a whole name or a prefix that is one name's only. getopt_long says nothing itself (opterr):
// a wrong line gets the usage, status 2.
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

bool parse(int argc, char** argv, Options& o) {
    opterr = 0;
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
                return false;
            break;
        case kSay:
            if (!parseSay(value, o))
                return false;
            break;
        case kAnswerback:
            if (!unescape(value, o.answerback) || o.answerback.empty())
                return false;
            break;
        case kAnswer:
            if (!parseAnswers(value, o.answers))
                return false;
            o.answersGiven = true;
            break;
        case kDelay:
            if (!parseDelays(value, o.delayMs))
                return false;
            break;
        case kLink:
            o.link = value;
            break;
        case kStream:
            o.streamFile = value;
            break;
        case 'h':
            usage(stdout);
            std::exit(0);
        default: {
            const auto* number = std::find_if(std::begin(kNumbers), std::end(kNumbers),
                                              [id](const auto& n) { return n.first == id; });
            // Else '?': an unknown or ambiguous name, a value missing, or one for a flag.
            if (number == std::end(kNumbers))
                return false;
            int& into = o.*(number->second);
            into = wholeNumber(optarg);
            if (into < 0)
                return false;
        }
        }
    }
    return optind == argc;
}

void say(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string hexByte(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

std::string hexDump(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04zX ", i);
        out += buf;
        for (std::size_t j = i; j < i + 16 && j < bytes.size(); ++j) {
            std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned char>(bytes[j]));
            out += buf;
        }
        out += '\n';
    }
    return out;
}

// "1 символ", "2 символа", "5 символов": the count and the noun's form for it.
std::string count(std::size_t n, const char* one, const char* few, const char* many) {
    return std::to_string(n) + ' ' + sample::plural(static_cast<long long>(n), one, few, many);
}

// What was wrong with the stream and where, for the technician at the terminal.
std::string describe(const print::DecodeError& e) {
    using Kind = print::DecodeError::Kind;
    const std::string at = "байт " + std::to_string(e.offset) + ": ";
    switch (e.kind) {
    case Kind::None:
        break;
    case Kind::BadBrightness:
        return at + "код яркости " + hexByte(e.byte) + " вне 0x00..0x07";
    case Kind::NoStartByte:
        return at + "ожидался 0x04, пришёл " + hexByte(e.byte);
    case Kind::BadFontByte:
        return at + std::to_string(e.part) + " часть, байт шрифта " + hexByte(e.byte) +
               " не 0xAA и не 0x00";
    case Kind::Truncated:
        return "поток оборвался после " + count(e.offset, "байта", "байт", "байт");
    case Kind::TrailingBytes:
        return at + "лишние байты после 4 части";
    }
    return {};
}

// The receipt as it would come out of the printer, in UTF-8 for a terminal; tall parts marked.
std::string renderReceipt(const print::DecodedReceipt& receipt, int number, bool withHex) {
    std::string out = "===== чек " + std::to_string(number) + ", яркость " +
                      std::to_string(receipt.brightness) + ", " +
                      count(receipt.stream.size(), "байт", "байта", "байт") + " =====\n";
    for (std::size_t i = 0; i < receipt.parts.size(); ++i) {
        const auto& part = receipt.parts[i];
        out += "--- " + std::to_string(i + 1) + " часть, шрифт " +
               (part.tall ? "высокий" : "обычный") + ", " +
               count(part.text.size(), "символ", "символа", "символов") + " ---\n";
        // Tall lines are marked so they stand out as they would on paper.
        const std::string mark = part.tall ? "В| " : " | ";
        for (const auto line : sample::textLines(part.text))
            out += mark + sample::cp1251ToUtf8(line) + '\n';
    }
    out += "===== конец чека " + std::to_string(number) + " =====\n";
    if (withHex)
        out += hexDump(receipt.stream);
    return out;
}

// The printer's end of the line. A byte the program wrote has reached the printer once its ten
// bits have crossed: a byte time after it was written or after the byte before it had reached
// the printer, whichever is later. What the printer sends crosses the other way alike: a byte
// begun no sooner than asked and a byte time after the one before it reaches the program a
// byte time after it began. So a reply comes no sooner than its block's time on the line and
// its own, and a byte at the open a byte time after it. With a byte time of 0 (--unpaced),
// every byte at once.
class Line {
  public:
    struct Byte {
        unsigned char value;
        Clock::time_point at; // received, or due at the program
    };

    Line(int fd, std::chrono::microseconds byteTime) : fd_(fd), byteTime_(byteTime) {}

    // Bytes read from the port at `now`.
    void arrived(const unsigned char* bytes, std::size_t n, Clock::time_point now) {
        for (std::size_t i = 0; i < n; ++i) {
            lastIn_ = std::max(now, lastIn_) + byteTime_;
            in_.push_back({bytes[i], lastIn_});
        }
    }
    // The next byte that has crossed by `by`, if any.
    std::optional<Byte> received(Clock::time_point by) {
        if (in_.empty() || in_.front().at > by)
            return std::nullopt;
        const Byte b = in_.front();
        in_.pop_front();
        return b;
    }
    // Bytes to send, the first begun at `from` or once the line is free.
    void send(const std::string& bytes, Clock::time_point from) {
        for (const char c : bytes) {
            lastOut_ = free(from);
            out_.push_back({static_cast<unsigned char>(c), lastOut_ + byteTime_});
        }
    }
    // When a byte asked for at `from` could begin.
    Clock::time_point free(Clock::time_point from) const {
        return std::max(from, lastOut_ + byteTime_);
    }
    // A loop's byte, begun as the byte it returns reached the printer's end: the same bits.
    Clock::time_point looped(Clock::time_point received) const { return received - byteTime_; }
    // Writes what is due at the program by `now`, at once.
    void flush(Clock::time_point now) {
        std::string due;
        while (!out_.empty() && out_.front().at <= now) {
            due += static_cast<char>(out_.front().value);
            out_.pop_front();
        }
        if (!due.empty())
            (void)!::write(fd_, due.data(), due.size());
    }
    // The next time a byte is received or due at the program; the end of time while none waits.
    Clock::time_point next() const {
        auto at = Clock::time_point::max();
        if (!in_.empty())
            at = in_.front().at;
        if (!out_.empty())
            at = std::min(at, out_.front().at);
        return at;
    }
    // The port closed: what was still to go is lost, and the next job's line starts idle.
    void closed() {
        in_.clear();
        out_.clear();
        lastIn_ = lastOut_ = Clock::time_point{};
    }

  private:
    int fd_;
    std::chrono::microseconds byteTime_;
    std::deque<Byte> in_;
    std::deque<Byte> out_;
    Clock::time_point lastIn_{};
    Clock::time_point lastOut_{};
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "Не удалось создать псевдотерминал: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string device = ::ptsname(master);
    // Raw from the start, so nothing is echoed before the program sets its line settings; but a
    // printer that talks at the open finds the port as the system leaves it (echo on), as a
    // fresh port or one put back at close is. Opened and closed once either way: from then on
    // the master tells whether anyone has the port open.
    if (const int slave = ::open(device.c_str(), O_RDWR | O_NOCTTY); slave >= 0) {
        termios tio{};
        if (options.atOpen.empty() && ::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        ::close(slave);
    }
    if (!options.link.empty()) {
        // Only a link (one a killed printer left behind) is replaced: a mistyped path must not
        // cost the file that stands there.
        struct stat existing = {};
        if (::lstat(options.link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
            ::unlink(options.link.c_str());
        if (::symlink(device.c_str(), options.link.c_str()) != 0) {
            std::fprintf(stderr, "Не удалось создать ссылку %s: %s\n", options.link.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    // Each open of the port, the moment it happens (--at-open, --say): the master tells of one
    // only when this loop next looks.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens >= 0)
        ::inotify_add_watch(opens, device.c_str(), IN_OPEN);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    say("Принтер ждёт на порту: " + (options.link.empty() ? device : options.link) + "\n");

    // A terminal line in canonical mode, as a terminal program's or a login's: its echo is the
    // kernel's own. Bytes from the program go in at its master, what the line sends back comes
    // out there; its slave is held open, as the program on it would hold it, and what it reads
    // is thrown away.
    int cookedMaster = -1;
    int cookedSlave = -1;
    if (options.cookedEcho) {
        cookedMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (cookedMaster >= 0 && ::grantpt(cookedMaster) == 0 && ::unlockpt(cookedMaster) == 0)
            cookedSlave = ::open(::ptsname(cookedMaster), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (cookedSlave < 0) {
            std::fprintf(stderr, "Не удалось создать линию терминала: %s\n", std::strerror(errno));
            return 1;
        }
    }

    Line line(master, options.unpaced ? std::chrono::microseconds{0} : kByteTime);
    print::ReceiptDecoder decoder;
    bool discarding = false; // after a malformed stream, until the port is closed
    int receipts = 0;
    int exitCode = 0;
    int echoed = 0;                    // bytes of this receipt sent back (--echo-first)
    std::deque<Clock::time_point> due; // replies promised, in order
    Clock::time_point nextNoise{};     // while a receipt comes (--noise)
    bool inReceipt = false;
    std::uint32_t noise = 0x2545F491U;                  // xorshift: the same noise every run
    bool open = false;                                  // the program has the port open
    Clock::time_point sayAt = Clock::time_point::max(); // --say, once the port is open
    const bool answering = !options.silent && !options.cookedEcho && options.echoFirst < 0 &&
                           ((!options.echo && options.noiseMs == 0) || options.answersGiven);
    // After the last receipt asked for, the printer stays on the line until the program has
    // closed the port, as a real one would: leaving earlier fails the program's final drain.
    const auto done = [&] { return options.count > 0 && receipts >= options.count; };
    // One byte as it reaches the printer: what goes back at once, and what the printer reads.
    const auto take = [&](const Line::Byte& b) {
        const std::string byte(1, static_cast<char>(b.value));
        if (options.echo)
            line.send(byte, line.looped(b.at));
        if (options.echoFirst > echoed) {
            line.send(byte, line.looped(b.at));
            ++echoed;
        }
        if (options.cookedEcho)
            (void)!::write(cookedMaster, byte.data(), 1);
        if (b.value == kEnq && !options.answerback.empty())
            line.send(options.answerback, b.at);
        if (discarding)
            return;
        switch (decoder.feed(b.value)) {
        case print::ReceiptDecoder::Event::None:
            break;
        case print::ReceiptDecoder::Event::PartDone: {
            const auto part = static_cast<std::size_t>(decoder.partsDone() - 1);
            if (!answering || !options.answers[part])
                break;
            auto from = b.at;
            if (options.slowMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(options.slowMs));
                from = Clock::now();
            }
            // Replies go in order: one promised for an earlier part goes first.
            const auto at = from + std::chrono::milliseconds(options.delayMs[part]);
            due.push_back(due.empty() ? at : std::max(at, due.back()));
            break;
        }
        case print::ReceiptDecoder::Event::ReceiptDone:
            ++receipts;
            say(renderReceipt(decoder.receipt(), receipts, options.hex));
            if (!options.streamFile.empty()) {
                if (std::FILE* f = std::fopen(options.streamFile.c_str(), "ab")) {
                    const auto& s = decoder.receipt().stream;
                    std::fwrite(s.data(), 1, s.size(), f);
                    std::fclose(f);
                }
            }
            break;
        case print::ReceiptDecoder::Event::Error:
            say("ОШИБКА: неверный поток: " + describe(decoder.error()) + "\n" +
                hexDump(decoder.receipt().stream));
            exitCode = 3;
            discarding = true;
            break;
        }
    };
    // The greeting at the open waits for the program's line settings, as a printer's waits for
    // the modem lines that a program raises once it has made them: a byte sent in the moment
    // between the open and the settings would come back as the system's echo, however soon
    // the program makes them. It goes after 200 ms all the same, so that a program that never
    // turns the echo off is caught by the stream it sends.
    bool greeting = false;
    Clock::time_point greetBy{};
    constexpr auto kGreetingLook = std::chrono::milliseconds(1);
    const auto greetIfSet = [&](Clock::time_point now) {
        if (!greeting)
            return;
        termios tio{};
        const bool set = ::tcgetattr(master, &tio) == 0 && (tio.c_lflag & ECHO) == 0;
        if (set || now >= greetBy) {
            greeting = false;
            line.send(options.atOpen, line.looped(now));
        }
    };
    while (!stopRequested) {
        // Up to the next byte to take or send, reply, byte of noise or text that is due, and a
        // look at the signals (and at the line's settings, while a greeting waits for them).
        const auto now = Clock::now();
        auto wake = now + std::chrono::milliseconds(200);
        if (greeting)
            wake = now + kGreetingLook;
        wake = std::min(wake, line.next());
        if (!due.empty())
            wake = std::min(wake, due.front());
        if (inReceipt && options.noiseMs > 0)
            wake = std::min(wake, nextNoise);
        wake = std::min(wake, sayAt);
        const auto waitNs = std::max<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count(), 0);
        const timespec timeout{static_cast<time_t>(waitNs / 1000000000),
                               static_cast<long>(waitNs % 1000000000)};
        pollfd p[4] = {{master, POLLIN, 0},
                       {opens, POLLIN, 0},
                       {cookedMaster, POLLIN, 0},
                       {cookedSlave, POLLIN, 0}};
        const int n = ::ppoll(p, 4, &timeout, nullptr); // those of -1 are passed over
        if (n < 0 && errno != EINTR)
            break;
        const auto at = Clock::now();
        bool opened = false;
        if (n > 0 && (p[1].revents & POLLIN)) {
            char events[4096];
            opened = ::read(opens, events, sizeof events) > 0;
        }
        // The master reports a hang-up for as long as nobody has the port open: a look without
        // it also tells of the open.
        if ((opened || (n >= 0 && !(p[0].revents & POLLHUP))) && !open) {
            open = true;
            greeting = !options.atOpen.empty();
            greetBy = at + std::chrono::milliseconds(200);
            if (options.sayMs >= 0)
                sayAt = at + std::chrono::milliseconds(options.sayMs);
        }
        greetIfSet(at);
        if (n > 0 && options.cookedEcho) {
            char back[512];
            if (p[2].revents & POLLIN) {
                const ssize_t echo = ::read(cookedMaster, back, sizeof back);
                if (echo > 0)
                    line.send(std::string(back, static_cast<std::size_t>(echo)), at);
            }
            if (p[3].revents & POLLIN)
                (void)!::read(cookedSlave, back, sizeof back);
        }
        // Read on any event, a hang-up included: the kernel may report the program's close
        // before the last bytes it wrote (its poll looks at the data first, then at the
        // close), and those bytes are still there to read. Only a read that finds the line
        // closed and empty ends the job.
        ssize_t got = 1;
        if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            unsigned char buf[256];
            got = ::read(master, buf, sizeof buf);
            if (got > 0) {
                if (!inReceipt)
                    nextNoise = at + std::chrono::milliseconds(options.noiseMs);
                inReceipt = true;
                line.arrived(buf, static_cast<std::size_t>(got), at);
            }
        }
        // What has crossed the line by now; once it is closed, all that the program wrote.
        while (const auto b = line.received(got > 0 ? at : Clock::time_point::max()))
            take(*b);
        if (got <= 0) {
            // Nobody has the port open: the job is over.
            if (decoder.inReceipt()) {
                say("ОШИБКА: " + describe(decoder.truncation()) + "\n" +
                    hexDump(decoder.receipt().stream));
                exitCode = 3;
            }
            decoder.reset();
            discarding = false;
            inReceipt = false;
            echoed = 0;
            due.clear();
            line.closed();
            open = false;
            greeting = false;
            sayAt = Clock::time_point::max();
            if (done())
                break;
            // With no one on the line the master reports a hang-up at once: a nap of 2 ms keeps
            // that from spinning (under 2 % of a core while idle) and keeps the next job's
            // first reply prompt (a nap of 20 ms added up to 20 ms to the program's first wait).
            // An open ends it.
            pollfd nap{opens, POLLIN, 0};
            ::poll(&nap, 1, 2);
            continue;
        }
        const auto later = Clock::now(); // past what --slow slept
        while (!due.empty() && due.front() <= later) {
            line.send(std::string(static_cast<std::size_t>(options.replyBytes),
                                  static_cast<char>(kReply)),
                      due.front());
            due.pop_front();
        }
        if (inReceipt && options.noiseMs > 0 && later >= nextNoise) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            line.send(std::string(1, static_cast<char>(noise)), nextNoise);
            // Never faster than the line takes it.
            nextNoise = std::max(nextNoise + std::chrono::milliseconds(options.noiseMs),
                                 line.free(nextNoise));
        }
        if (later >= sayAt) {
            line.send(options.sayText, sayAt);
            sayAt = Clock::time_point::max();
        }
        line.flush(Clock::now());
    }
    if (cookedMaster >= 0) {
        ::close(cookedSlave);
        ::close(cookedMaster);
    }
    if (!options.link.empty())
        ::unlink(options.link.c_str());
    if (opens >= 0)
        ::close(opens);
    ::close(master);
    return exitCode;
}
