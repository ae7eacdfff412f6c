// A printer on a pseudo-terminal: type the path it prints into the port box and press print.
// It decodes the byte stream, answers after parts 1 to 3 as the printer does, and shows each
// receipt as it would come out.

#include "print/bytestream.h"
#include "print/receiptdecoder.h"
#include "sample/cp1251.h"
#include "sample/plural.h"
#include "sample/receipt.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <getopt.h>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr unsigned char kReply = 0x06;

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
    int noiseMs = 0;    // --noise: a byte of noise that often while a receipt comes, no replies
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
               "  --noise МС      вместо ответов посылать байт помех каждые МС миллисекунд,\n"
               "                  пока идёт чек\n"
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
    // Raw from the start, so nothing is echoed before the program sets its line settings.
    if (const int slave = ::open(device.c_str(), O_RDWR | O_NOCTTY); slave >= 0) {
        termios tio{};
        if (::tcgetattr(slave, &tio) == 0) {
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

    using Clock = std::chrono::steady_clock;
    print::ReceiptDecoder decoder;
    bool discarding = false; // after a malformed stream, until the port is closed
    int receipts = 0;
    int exitCode = 0;
    int echoed = 0;                    // bytes of this receipt sent back (--echo-first)
    std::deque<Clock::time_point> due; // replies promised (--delay), in order
    Clock::time_point nextNoise{};     // while a receipt comes (--noise)
    bool inReceipt = false;
    std::uint32_t noise = 0x2545F491U; // xorshift: the same noise every run
    const auto reply = [&] {
        const std::string bytes(static_cast<std::size_t>(options.replyBytes),
                                static_cast<char>(kReply));
        (void)!::write(master, bytes.data(), bytes.size());
    };
    const bool answering = !options.silent && options.noiseMs == 0 && !options.cookedEcho &&
                           options.echoFirst < 0 && (!options.echo || options.answersGiven);
    // After the last receipt asked for, the printer stays on the line until the program has
    // closed the port, as a real one would: leaving earlier fails the program's final drain.
    const auto done = [&] { return options.count > 0 && receipts >= options.count; };
    while (!stopRequested) {
        // Up to the next reply or byte of noise that is due, and a look at the signals.
        auto wake = Clock::now() + std::chrono::milliseconds(200);
        if (!due.empty())
            wake = std::min(wake, due.front());
        if (inReceipt && options.noiseMs > 0)
            wake = std::min(wake, nextNoise);
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
        pollfd p[3] = {{master, POLLIN, 0}, {cookedMaster, POLLIN, 0}, {cookedSlave, POLLIN, 0}};
        const int n = ::poll(p, options.cookedEcho ? 3 : 1,
                             static_cast<int>(std::max<long long>(waitMs.count(), 0)));
        if (n < 0 && errno != EINTR)
            break;
        const auto now = Clock::now();
        while (!due.empty() && due.front() <= now) {
            reply();
            due.pop_front();
        }
        if (inReceipt && options.noiseMs > 0 && now >= nextNoise) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const auto byte = static_cast<unsigned char>(noise);
            (void)!::write(master, &byte, 1);
            nextNoise += std::chrono::milliseconds(options.noiseMs);
        }
        if (n <= 0)
            continue;
        if (options.cookedEcho) {
            char back[512];
            if (p[1].revents & POLLIN) {
                const ssize_t echo = ::read(cookedMaster, back, sizeof back);
                if (echo > 0)
                    (void)!::write(master, back, static_cast<std::size_t>(echo));
            }
            if (p[2].revents & POLLIN)
                (void)!::read(cookedSlave, back, sizeof back);
        }
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // Read on any event, a hang-up included: the kernel may report the program's close
        // before the last bytes it wrote (its poll looks at the data first, then at the
        // close), and those bytes are still there to read. Only a read that finds the line
        // closed and empty ends the job.
        unsigned char buf[256];
        const ssize_t got = ::read(master, buf, sizeof buf);
        if (got > 0) {
            if (!inReceipt)
                nextNoise = now + std::chrono::milliseconds(options.noiseMs);
            inReceipt = true;
            if (options.echo)
                (void)!::write(master, buf, static_cast<std::size_t>(got));
            if (options.echoFirst > echoed) {
                const auto back = std::min<ssize_t>(got, options.echoFirst - echoed);
                (void)!::write(master, buf, static_cast<std::size_t>(back));
                echoed += static_cast<int>(back);
            }
            if (options.cookedEcho)
                (void)!::write(cookedMaster, buf, static_cast<std::size_t>(got));
        }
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
            if (done())
                break;
            // With no one on the line the master reports a hang-up at once: a nap of 2 ms keeps
            // that from spinning (under 2 % of a core while idle) and keeps the next job's
            // first reply prompt (a nap of 20 ms added up to 20 ms to the program's first wait).
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        for (ssize_t i = 0; i < got && !discarding; ++i) {
            switch (decoder.feed(buf[i])) {
            case print::ReceiptDecoder::Event::None:
                break;
            case print::ReceiptDecoder::Event::PartDone: {
                const auto part = static_cast<std::size_t>(decoder.partsDone() - 1);
                if (!answering || !options.answers[part])
                    break;
                if (options.slowMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(options.slowMs));
                // Replies go in order: one promised for an earlier part goes first.
                const auto at = Clock::now() + std::chrono::milliseconds(options.delayMs[part]);
                if (due.empty() && options.delayMs[part] == 0)
                    reply();
                else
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
        }
    }
    if (cookedMaster >= 0) {
        ::close(cookedSlave);
        ::close(cookedMaster);
    }
    if (!options.link.empty())
        ::unlink(options.link.c_str());
    ::close(master);
    return exitCode;
}
