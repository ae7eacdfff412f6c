#include "linkverdict.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace services {

using Time = Exchange::Time;
using std::chrono::milliseconds;

void Exchange::add(const print::JobEvent& e) {
    using Kind = print::JobEvent::Kind;
    last = std::max(last, e.at);
    switch (e.kind) {
    case Kind::Block: {
        Block b{e.part, e.at, e.at + e.duration, e.bytes};
        // The line takes a byte each kByteTime, behind what it still had to send; a far end
        // whose clock runs 5 % fast has the block that much sooner.
        b.onLine = std::max(lineFree, b.start);
        lineFree = b.onLine + static_cast<long long>(b.bytes.size()) * print::kByteTime;
        b.reached = std::max(b.end, b.start + (lineFree - b.start) * 95 / 100);
        blocks.push_back(std::move(b));
        last = std::max(last, e.at + e.duration);
        break;
    }
    case Kind::WriteFailed:
        // The block told before it holds what did go out; the part never went whole.
        if (!blocks.empty() && blocks.back().part == e.part)
            blocks.back().whole = false;
        break;
    case Kind::Pausing:
        pauses.push_back({e.part, e.at, e.at + e.duration});
        break;
    case Kind::Wait:
        waits.push_back(
            {e.part, e.at - e.duration, e.at, e.reply,
             e.reply == print::SerialLink::ReadResult::Byte ? e.at - e.queued : Time{}});
        break;
    case Kind::Arrived:
        for (const char c : e.bytes)
            incoming.push_back({e.at, static_cast<std::uint8_t>(c)});
        break;
    case Kind::Drain:
        drain = Pause{e.part, e.at - e.duration, e.at};
        break;
    case Kind::Open:
        waitedAtOpen = e.bytes.size() + e.unlisted;
        break;
    case Kind::Read:
    case Kind::Close:
        break;
    }
}

const Exchange::Block* Exchange::block(int part) const {
    for (const Block& b : blocks) {
        if (b.part == part)
            return &b;
    }
    return nullptr;
}

const Exchange::Wait* Exchange::wait(int part) const {
    for (const Wait& w : waits) {
        if (w.part == part)
            return &w;
    }
    return nullptr;
}

int LinkVerdict::extraBytes() const {
    int n = 0;
    for (const int e : extra)
        n += e;
    return n;
}

namespace {

// The echo up to its first `limit` bytes: a byte's echo depends on the bytes before it alone.
std::vector<EchoByte> echoUpTo(const std::string& sent, const LineSettings& line,
                               std::size_t limit) {
    std::vector<EchoByte> out;
    out.reserve(std::min(limit, sent.size() + sent.size() / 2));
    std::vector<std::size_t> edited; // the sent bytes of the line being edited, in order
    // C0 and DEL are control bytes; bytes from 0x80 on come back as they came (Linux's own
    // line does so).
    const auto control = [](std::uint8_t c) { return c < 0x20 || c == 0x7F; };
    bool literal = false;
    for (std::size_t i = 0; i < sent.size() && out.size() < limit; ++i) {
        auto c = static_cast<std::uint8_t>(sent[i]);
        const auto put = [&](std::uint8_t b) { out.push_back({b, i}); };
        const auto shown = [&](std::uint8_t b) {
            if (line.echoctl && control(b) && b != '\t') {
                put('^');
                put(static_cast<std::uint8_t>(b ^ 0x40));
            } else {
                put(b);
            }
        };
        const auto newLine = [&] {
            if (line.onlcr)
                put('\r');
            put('\n');
        };
        // A control byte echoed as ^X takes two columns, one echoed as it came none.
        const auto rubOut = [&](std::size_t of) {
            const auto b = static_cast<std::uint8_t>(sent[of]);
            const int columns = !control(b) || b == '\t' ? 1 : line.echoctl ? 2 : 0;
            for (int column = 0; column < columns; ++column) {
                put('\b');
                put(' ');
                put('\b');
            }
        };
        if (!line.canonical || literal) { // raw: every byte as a character of its own
            literal = false;
            shown(c);
            edited.push_back(i);
            continue;
        }
        if (c == '\r' && line.icrnl)
            c = '\n';
        if (line.ixon && (c == 0x11 || c == 0x13)) // ^Q and ^S: flow control, kept by the line
            continue;
        switch (c) {
        case 0x04: // ^D ends the line unseen
            edited.clear();
            break;
        case '\n':
            newLine();
            edited.clear();
            break;
        case 0x03: // ^C, ^\, ^Z: a signal, and the line is thrown away
        case 0x1C:
        case 0x1A:
            shown(c);
            edited.clear();
            break;
        case 0x12: // ^R shows the line again on a line of its own
            shown(c);
            newLine();
            for (const std::size_t j : edited)
                shown(static_cast<std::uint8_t>(sent[j]));
            break;
        case 0x15: // ^U rubs the line out
            for (auto j = edited.rbegin(); j != edited.rend(); ++j)
                rubOut(*j);
            edited.clear();
            break;
        case 0x7F: // DEL rubs out the last character
            if (!edited.empty()) {
                rubOut(edited.back());
                edited.pop_back();
            }
            break;
        case 0x17: { // ^W rubs out the last word and the spaces behind it
            const auto isSpace = [&](std::size_t j) { return sent[j] == ' ' || sent[j] == '\t'; };
            while (!edited.empty() && isSpace(edited.back())) {
                rubOut(edited.back());
                edited.pop_back();
            }
            while (!edited.empty() && !isSpace(edited.back())) {
                rubOut(edited.back());
                edited.pop_back();
            }
            break;
        }
        case 0x16: // ^V: the next byte as it is, "^" shown meanwhile
            if (line.echoctl) {
                put('^');
                put('\b');
            }
            literal = true;
            break;
        default:
            shown(c);
            edited.push_back(i);
            break;
        }
    }
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

} // namespace

std::vector<EchoByte> cookedEcho(const std::string& sent, const LineSettings& line) {
    return echoUpTo(sent, line, std::numeric_limits<std::size_t>::max());
}

namespace {

using Bytes = std::vector<Exchange::Byte>;
using State = LinkVerdict::Reply::State;

// Bytes this close together came as one: a few byte times at the line's speed.
constexpr Time kBurstGap = milliseconds(5);
// A printer's answer of several bytes is short; a longer run is a stream (noise, a text).
constexpr std::size_t kLongestReply = 8;
// A printer that answers at once is heard within this after it has its part (a USB adapter's
// latency of 16 ms, or a Bluetooth link's, included).
constexpr Time kAtOnce = milliseconds(50);
// Under 50 ms the times of a loaded machine tell nothing.
constexpr Time kSame = milliseconds(50);

// ---- The echo

// When the echo of a sent byte can come: no sooner than its block began to be written, and
// no later than its time on the line at the port's speed and an adapter's latency after.
struct EchoWindow {
    Time from;
    Time by;
};
constexpr Time kEchoLatency = milliseconds(50);

std::vector<EchoWindow> echoWindows(const Exchange& x) {
    std::vector<EchoWindow> windows;
    for (const auto& b : x.blocks) {
        for (std::size_t q = 0; q < b.bytes.size(); ++q) {
            const Time onLine = b.onLine + static_cast<long long>(q + 1) * print::kByteTime;
            windows.push_back({b.start, std::max(onLine, b.end) + kEchoLatency});
        }
    }
    return windows;
}

// An echo comes as runs of the stream, so many bytes in a row at least; chance matches in
// noise make none. The whole echo is so many bytes at least (a text's "0\r\n\r\n" is like the
// echo of a line that ends in 0), or the stream's first bytes alone, before a printer could
// have had part 1.
constexpr std::size_t kRun = 3;
constexpr int kEchoAtLeast = 8;

struct EchoFound {
    std::vector<std::pair<std::size_t, std::size_t>> pairs; // an incoming byte, what it echoes
    int count = 0;
    std::size_t expected = 0;
};

// The echo of `expected` in `in`: runs of it in order, each byte in its window, found in one
// pass: a run goes on while the next byte is the next expected one; a new one begins where
// three bytes in a row are three expected in a row, the earliest such place after the last
// run. Linear in the bytes: only the expected bytes whose windows hold a byte's time are looked
// at, and of them only those that begin the same three bytes.
EchoFound findEcho(const Bytes& in, const std::vector<EchoByte>& expected,
                   const std::vector<EchoWindow>& windows, Time part1Reached) {
    const std::size_t n = in.size();
    const std::size_t m = expected.size();
    EchoFound found{{}, 0, m};
    if (n == 0 || m == 0)
        return found;
    const auto window = [&](std::size_t j) { return windows[expected[j].from]; };
    const auto fits = [&](std::size_t i, std::size_t j) {
        const EchoWindow w = window(j);
        return in[i].value == expected[j].value && in[i].at >= w.from && in[i].at <= w.by;
    };
    const auto key = [](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        return static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(b) << 8 | c;
    };
    // Each three expected bytes in a row, by their values, then by where they stand: made when
    // a byte first comes in some expected byte's window.
    std::vector<std::pair<std::uint32_t, std::size_t>> triples;
    const auto indexTriples = [&] {
        triples.reserve(m - kRun + 1);
        for (std::size_t j = 0; j + kRun <= m; ++j)
            triples.push_back(
                {key(expected[j].value, expected[j + 1].value, expected[j + 2].value), j});
        std::sort(triples.begin(), triples.end());
    };

    std::size_t next = 0; // the expected byte after the last run
    std::size_t open = 0; // the first expected byte whose window has not closed by now
    bool inRun = false;
    for (std::size_t i = 0; i < n && n >= static_cast<std::size_t>(kEchoAtLeast);) {
        if (inRun && next < m && fits(i, next)) {
            found.pairs.emplace_back(i++, next++);
            ++found.count;
            continue;
        }
        inRun = false;
        while (open < m && window(open).by < in[i].at)
            ++open;
        const std::size_t from = std::max(next, open);
        if (from + kRun > m)
            break;                          // every window that could begin a run has closed
        if (window(from).from > in[i].at) { // on to the first byte that can echo it
            i = static_cast<std::size_t>(
                std::lower_bound(in.begin() + static_cast<std::ptrdiff_t>(i), in.end(),
                                 window(from).from,
                                 [](const Exchange::Byte& b, Time t) { return b.at < t; }) -
                in.begin());
            continue;
        }
        if (i + kRun <= n) {
            if (triples.empty())
                indexTriples();
            const std::uint32_t k = key(in[i].value, in[i + 1].value, in[i + 2].value);
            auto it = std::lower_bound(triples.begin(), triples.end(), std::pair{k, from});
            for (; it != triples.end() && it->first == k; ++it) {
                const std::size_t j = it->second;
                if (window(j).from > in[i].at)
                    break; // and so are all after it
                if (fits(i, j) && fits(i + 1, j + 1) && fits(i + 2, j + 2)) {
                    for (std::size_t r = 0; r < kRun; ++r)
                        found.pairs.emplace_back(i + r, j + r);
                    found.count += static_cast<int>(kRun);
                    i += kRun;
                    next = j + kRun;
                    inRun = true;
                    break;
                }
            }
            if (inRun)
                continue;
        }
        ++i;
    }
    if (found.count >= kEchoAtLeast)
        return found;
    // Or everything that came is the stream's beginning, before part 1 could be answered.
    found.pairs.clear();
    found.count = 0;
    if (n <= m && in.back().at <= part1Reached) {
        bool head = true;
        for (std::size_t i = 0; i < n && head; ++i)
            head = fits(i, i);
        if (head) {
            for (std::size_t i = 0; i < n; ++i)
                found.pairs.emplace_back(i, i);
            found.count = static_cast<int>(n);
        }
    }
    return found;
}

// The settings a terminal line is tried with: canonical with each of its usual settings on or
// off, and raw with control bytes as ^X (raw without it is the stream as sent).
std::vector<LineSettings> linesTried() {
    std::vector<LineSettings> lines;
    lines.reserve(17);
    for (unsigned off = 0; off < 16; ++off)
        lines.push_back({true, !(off & 1U), !(off & 2U), !(off & 4U), !(off & 8U)});
    lines.push_back({false, true, false, false, false});
    return lines;
}

struct EchoSeen {
    EchoFound found;
    LinkVerdict::Echo::Kind kind = LinkVerdict::Echo::Kind::None;
    LineSettings line;
};

// The echo as the stream went out or as a terminal line changes it: whichever explains most
// (the system's usual settings first where two explain as much).
EchoSeen echoOf(const Exchange& x, const Bytes& in) {
    std::string stream;
    for (const auto& b : x.blocks)
        stream += b.bytes;
    const std::vector<EchoWindow> windows = echoWindows(x);
    const Time part1Reached = x.blocks.empty() ? Time{} : x.blocks.front().reached;
    std::vector<EchoByte> asSent;
    asSent.reserve(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i)
        asSent.push_back({static_cast<std::uint8_t>(stream[i]), i});
    EchoSeen seen{findEcho(in, asSent, windows, part1Reached), LinkVerdict::Echo::Kind::AsSent, {}};
    // A setting that changes nothing of this stream is tried at its usual value alone.
    const auto has = [&](auto which) { return std::any_of(stream.begin(), stream.end(), which); };
    const bool flow = has([](char c) { return c == 0x11 || c == 0x13; });
    const bool cr = has([](char c) { return c == '\r'; });
    const bool newLine = cr || has([](char c) { return c == '\n' || c == 0x12; });
    const bool controls =
        has([](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F; });
    for (const LineSettings& line : in.empty() ? std::vector<LineSettings>{} : linesTried()) {
        if ((!line.ixon && line.canonical && !flow) || (!line.icrnl && line.canonical && !cr) ||
            (!line.onlcr && line.canonical && !newLine) || (!line.echoctl && !controls) ||
            (!line.canonical && !controls))
            continue;
        // Fewer bytes than an echo's least can be the echo's beginning alone.
        const std::size_t limit =
            in.size() < static_cast<std::size_t>(kEchoAtLeast) ? in.size() : stream.size() * 4 + 1;
        EchoFound cooked = findEcho(in, echoUpTo(stream, line, limit), windows, part1Reached);
        if (cooked.count > seen.found.count) {
            cooked.expected = cookedEcho(stream, line).size();
            seen = {std::move(cooked), LinkVerdict::Echo::Kind::Cooked, line};
        }
    }
    if (seen.found.count == 0)
        seen.kind = LinkVerdict::Echo::Kind::None;
    return seen;
}

// Bytes that came in the midst of the echo, close to an echoed byte on either side: the
// terminal's own changes that the settings tried do not make, never a reply.
std::vector<bool> withinEcho(const Bytes& in, const std::vector<int>& matched) {
    const std::size_t n = in.size();
    std::vector<bool> within(n, false);
    std::vector<Time> before(n, Time::min());
    Time seen = Time::min();
    for (std::size_t i = 0; i < n; ++i) {
        before[i] = seen;
        if (matched[i] >= 0)
            seen = in[i].at;
    }
    seen = Time::max();
    for (std::size_t i = n; i-- > 0;) {
        if (matched[i] >= 0) {
            seen = in[i].at;
            continue;
        }
        within[i] = before[i] != Time::min() && seen != Time::max() &&
                    in[i].at - before[i] <= kBurstGap && seen - in[i].at <= kBurstGap;
    }
    return within;
}

// ---- Bursts and the far end's words

// Bytes that came together, as indexes into the bytes judged.
struct Burst {
    std::size_t first = 0;
    std::size_t count = 0;
};

// A block that reached the far end between two bytes parts them: the later one may answer it
// (a part of no lines has no pause, so its reply may come a few milliseconds behind the one
// before).
std::vector<Burst> burstsOf(const Bytes& bytes, const Exchange& x) {
    const auto blockBetween = [&](Time from, Time to) {
        return std::any_of(x.blocks.begin(), x.blocks.end(), [&](const Exchange::Block& b) {
            return b.reached > from && b.reached <= to;
        });
    };
    std::vector<Burst> bursts;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!bursts.empty() && bytes[i].at - bytes[i - 1].at <= kBurstGap &&
            !blockBetween(bytes[i - 1].at, bytes[i].at))
            ++bursts.back().count;
        else
            bursts.push_back({i, 1});
    }
    return bursts;
}

// A long run is judged a byte at a time: noise at the line's speed is no one answer.
std::vector<Burst> answers(const std::vector<Burst>& bursts) {
    std::vector<Burst> out;
    for (const Burst& b : bursts) {
        if (b.count <= kLongestReply) {
            out.push_back(b);
            continue;
        }
        for (std::size_t i = 0; i < b.count; ++i)
            out.push_back({b.first + i, 1});
    }
    return out;
}

bool printable(std::uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t';
}

// A burst that is a terminal's or a system's words: printable text with a few letters in it
// (a prompt, an answerback such as "Minicom2.8"), or a terminal's report (ESC and text).
bool isWords(const Bytes& bytes, const Burst& b) {
    // A program writes its words at once: they cross the line a byte's time apart, where bytes
    // of noise come as they happen. The port reads what waits in one go, so a reader that
    // woke late stamps a few bytes together after a longer gap; the words' span is the line's
    // time for them and a late wake's more.
    constexpr Time kLateWake = milliseconds(5);
    const Time span = bytes[b.first + b.count - 1].at - bytes[b.first].at;
    if (span > static_cast<long>(b.count - 1) * print::kByteTime + kLateWake)
        return false;
    int letters = 0;
    for (std::size_t i = b.first; i < b.first + b.count; ++i) {
        const std::uint8_t c = bytes[i].value;
        if (i == b.first && c == 0x1B && b.count >= 3)
            continue;
        if (!printable(c))
            return false;
        letters += (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    }
    return bytes[b.first].value == 0x1B ? b.count >= 3 : b.count >= 4 && letters >= 2;
}

struct Words {
    std::vector<bool> of; // per byte judged: the far end's own words
    LinkVerdict::Echo::FarEnd farEnd = LinkVerdict::Echo::FarEnd::Unknown;
    std::string said;
    int bytes = 0;
};

// The far end's own words, wherever they came: once there are some, every burst of text is
// theirs too (a prompt's line ends may come apart from its words).
Words wordsOf(const Bytes& bytes, const std::vector<Burst>& bursts) {
    using FarEnd = LinkVerdict::Echo::FarEnd;
    Words w;
    w.of.assign(bytes.size(), false);
    if (std::none_of(bursts.begin(), bursts.end(),
                     [&](const Burst& b) { return isWords(bytes, b); }))
        return w;
    const auto text = [&](const Burst& b) {
        for (std::size_t i = b.first; i < b.first + b.count; ++i) {
            if (!printable(bytes[i].value))
                return false;
        }
        return true;
    };
    std::string all = "\n"; // in lower case, as they came, a line break between bursts
    for (const Burst& b : bursts) {
        const bool words = isWords(bytes, b);
        if (!words && !text(b))
            continue;
        std::string said;
        for (std::size_t i = b.first; i < b.first + b.count; ++i) {
            w.of[i] = true;
            ++w.bytes;
            const auto c = static_cast<char>(bytes[i].value);
            all += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (c >= 0x20 && c < 0x7F)
                said += c;
            else if (!said.empty() && said.back() != ' ')
                said += ' ';
        }
        all += '\n';
        while (!said.empty() && said.back() == ' ')
            said.pop_back();
        if (w.said.empty() && words)
            w.said = said.substr(0, 40);
    }
    if (all.find("login") != std::string::npos || all.find("password") != std::string::npos)
        w.farEnd = FarEnd::Login;
    else if (all.find("error") != std::string::npos || all.find("\nok\r") != std::string::npos ||
             all.find("\nok\n") != std::string::npos)
        w.farEnd = FarEnd::Modem;
    else
        w.farEnd = FarEnd::Terminal;
    return w;
}

// ---- The parts' times

struct PartTimes {
    bool judged = false; // its block went out whole and it was waited for
    Time reached{};      // its block can have reached the far end
    Time waitStart{};
    Time deadline{}; // where the wait gave up, or would have
};

std::array<PartTimes, kRepliedParts> partTimes(const Exchange& x) {
    std::array<PartTimes, kRepliedParts> parts{};
    for (int k = 1; k <= kRepliedParts; ++k) {
        const Exchange::Block* block = x.block(k);
        if (!block || !block->whole)
            continue;
        PartTimes& p = parts[static_cast<std::size_t>(k - 1)];
        p.judged = true;
        p.reached = block->reached;
        const Exchange::Wait* wait = x.wait(k);
        if (!wait) {
            // Still in its pause, or the job ended before the wait: judged as far as it went.
            Time pauseEnd = block->end;
            for (const auto& pause : x.pauses) {
                if (pause.part == k)
                    pauseEnd = pause.end;
            }
            p.waitStart = pauseEnd;
            p.deadline = pauseEnd + kReplyWait;
            continue;
        }
        p.waitStart = wait->start;
        // A byte the wait took is in time, as the port's own wait said: its second may have
        // begun a little after the job's clock read the wait's start.
        switch (wait->result) {
        case print::SerialLink::ReadResult::TimedOut:
            p.deadline = wait->end;
            break;
        case print::SerialLink::ReadResult::Byte:
            p.deadline = std::max(wait->start + kReplyWait, wait->took);
            break;
        case print::SerialLink::ReadResult::Failed:
            p.deadline = wait->start + kReplyWait;
            break;
        }
    }
    return parts;
}

// ---- The readings

// One way to read the replies: for each part it takes, the first answer after its block
// reached the far end (and after the reply before) is its reply; the others have none.
struct Reading {
    std::array<int, kRepliedParts> reply{}; // index into the answers, or -1
    int replies = 0;
    Time spread{}; // between the slowest and the quickest answer
    int late = 0;
    Time delays{};
    bool hasty = false; // a late reply made of an answer that came at once after the next part
};

bool better(const Reading& a, const Reading& b) {
    if (a.replies != b.replies) {
        // More replies win, unless the reading with more makes a late reply out of an answer
        // that came at once after the next part, where the other is the steadier one.
        const bool aMore = a.replies > b.replies;
        const Reading& more = aMore ? a : b;
        const Reading& fewer = aMore ? b : a;
        if (!more.hasty || fewer.spread + kSame >= more.spread)
            return aMore;
        return !aMore;
    }
    if (a.spread + kSame < b.spread || b.spread + kSame < a.spread)
        return a.spread < b.spread;
    if (a.late != b.late)
        return a.late < b.late;
    return a.delays < b.delays;
}

std::optional<Reading> readReplies(const Bytes& bytes, const std::vector<Burst>& bursts,
                                   const std::array<PartTimes, kRepliedParts>& parts,
                                   unsigned takes) {
    Reading r;
    r.reply.fill(-1);
    std::size_t next = 0;
    Time answered = Time::min();
    Time quickest = Time::max();
    Time slowest = Time::min();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!(takes & (1U << k)))
            continue;
        if (!parts[k].judged)
            return std::nullopt;
        // An answer that began before the far end had the whole block answers an earlier part.
        while (next < bursts.size() && bytes[bursts[next].first].at <= parts[k].reached)
            ++next;
        if (next == bursts.size())
            return std::nullopt;
        const Time at = bytes[bursts[next].first].at;
        const Time delay = at - std::max(parts[k].reached, answered);
        r.reply[k] = static_cast<int>(next);
        ++r.replies;
        quickest = std::min(quickest, delay);
        slowest = std::max(slowest, delay);
        r.delays += delay;
        if (at > parts[k].deadline) {
            ++r.late;
            if (k + 1 < parts.size() && parts[k + 1].judged && at > parts[k + 1].reached &&
                at <= parts[k + 1].reached + kAtOnce)
                r.hasty = true;
        }
        answered = at;
        ++next;
    }
    r.spread = r.replies > 1 ? slowest - quickest : Time{};
    return r;
}

Reading bestReading(const Bytes& bytes, const std::vector<Burst>& bursts,
                    const std::array<PartTimes, kRepliedParts>& parts) {
    // Taking no part's reply is always a reading.
    Reading none;
    none.reply.fill(-1);
    Reading best = readReplies(bytes, bursts, parts, 0).value_or(none);
    for (unsigned takes = 1; takes < (1U << kRepliedParts); ++takes) {
        const std::optional<Reading> r = readReplies(bytes, bursts, parts, takes);
        if (r && better(*r, best))
            best = *r;
    }
    return best;
}

// ---- What each byte was

// Bytes picked out of those that came, each with its place among them.
struct Picked {
    Bytes bytes;
    std::vector<std::size_t> index;
    void add(const Exchange::Byte& byte, std::size_t at) {
        bytes.push_back(byte);
        index.push_back(at);
    }
};

Bytes inTimeOrder(Bytes bytes) {
    const auto earlier = [](const auto& a, const auto& b) { return a.at < b.at; };
    if (!std::is_sorted(bytes.begin(), bytes.end(), earlier))
        std::stable_sort(bytes.begin(), bytes.end(), earlier);
    return bytes;
}

// Each byte's part: the last one whose block had reached the far end before it came.
std::vector<int> partsOf(const Exchange& x, const Bytes& incoming) {
    std::vector<int> parts(incoming.size(), 0);
    int part = 0;
    for (std::size_t i = 0, b = 0; i < incoming.size(); ++i) {
        for (; b < x.blocks.size() && x.blocks[b].reached < incoming[i].at; ++b) {
            if (x.blocks[b].whole)
                part = std::max(part, x.blocks[b].part);
        }
        parts[i] = part;
    }
    return parts;
}

// The echo found, its bytes and those in its midst marked; returns the others.
Picked takeEcho(const Exchange& x, const Bytes& incoming, LinkVerdict& v) {
    const EchoSeen echo = echoOf(x, incoming);
    v.echo.kind = echo.kind;
    v.echo.line = echo.line;
    v.echo.echoed = echo.found.count;
    v.echo.expected = static_cast<int>(echo.found.expected);
    std::vector<int> matched(incoming.size(), -1); // per byte: the expected byte it echoes
    for (const auto& [i, j] : echo.found.pairs)
        matched[i] = static_cast<int>(j);
    const std::vector<bool> inEcho = withinEcho(incoming, matched);
    Picked others;
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        if (matched[i] >= 0 || inEcho[i])
            v.roles[i] = LinkVerdict::Role::Echo;
        else
            others.add(incoming[i], i);
    }
    return others;
}

// The far end's own words found among `others`; returns the rest.
Picked takeWords(const Exchange& x, const Picked& others, LinkVerdict& v) {
    const Words words = wordsOf(others.bytes, burstsOf(others.bytes, x));
    v.echo.farEnd = words.farEnd;
    v.echo.said = words.said;
    v.echo.saidBytes = words.bytes;
    Picked rest;
    for (std::size_t i = 0; i < others.bytes.size(); ++i) {
        if (!words.of[i])
            rest.add(others.bytes[i], others.index[i]);
    }
    return rest;
}

// The replies as `best` reads them, each reply's burst its part's, and the rest extra.
void takeReplies(const Reading& best, const Picked& rest, const std::vector<Burst>& bursts,
                 const std::array<PartTimes, kRepliedParts>& parts, Time streamStart,
                 LinkVerdict& v) {
    std::vector<bool> isReply(rest.bytes.size(), false);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (best.reply[k] < 0)
            continue;
        const Burst& answer = bursts[static_cast<std::size_t>(best.reply[k])];
        LinkVerdict::Reply& reply = v.parts[k];
        reply.at = rest.bytes[answer.first].at;
        reply.afterWait = reply.at - parts[k].waitStart;
        const bool late = reply.at > parts[k].deadline;
        reply.state = late ? State::Late : State::InTime;
        reply.late = late ? reply.at - parts[k].deadline : Time{};
        const int part = static_cast<int>(k + 1);
        for (std::size_t i = answer.first; i < answer.first + answer.count; ++i) {
            isReply[i] = true;
            const std::size_t at = rest.index[i];
            v.roleParts[at] = part;
            if (i == answer.first) {
                v.roles[at] = late ? LinkVerdict::Role::LateReply : LinkVerdict::Role::Reply;
            } else { // more of the same reply
                ++v.extra[static_cast<std::size_t>(part)];
                ++v.extraWithReplies;
            }
        }
    }
    for (std::size_t i = 0; i < rest.bytes.size(); ++i) {
        if (isReply[i])
            continue;
        if (rest.bytes[i].at < streamStart)
            ++v.beforeStream;
        else
            ++v.extra[static_cast<std::size_t>(v.roleParts[rest.index[i]])];
    }
}

// ---- The kind

LinkVerdict::Kind kindOf(const LinkVerdict& v, bool sent) {
    using Kind = LinkVerdict::Kind;
    int answered = 0;
    int late = 0;
    for (const auto& p : v.parts) {
        answered += p.state != State::None;
        late += p.state == State::Late;
    }
    if (!sent)
        return Kind::Failed;
    if (v.echo.kind != LinkVerdict::Echo::Kind::None)
        return Kind::Echo;
    if (v.echo.farEnd != LinkVerdict::Echo::FarEnd::Unknown)
        return Kind::Terminal;
    if (answered == 0)
        return Kind::NoReply;
    if (late > 0)
        return Kind::Late;
    if (answered < kRepliedParts)
        return Kind::SomeReplies;
    if (v.extraBytes() > 0)
        return Kind::Extra;
    return Kind::Answered;
}

} // namespace

LinkVerdict judge(const Exchange& x, bool sent) {
    LinkVerdict v;
    const Bytes incoming = inTimeOrder(x.incoming);
    v.roles.assign(incoming.size(), LinkVerdict::Role::Extra);
    v.roleParts = partsOf(x, incoming);
    // The echo first, then the far end's words among what is left; no byte of them is a reply.
    const Picked others = takeEcho(x, incoming, v);
    const Picked rest = takeWords(x, others, v);
    // The answers among the rest, read against the parts' times.
    const std::array<PartTimes, kRepliedParts> parts = partTimes(x);
    const std::vector<Burst> candidates = answers(burstsOf(rest.bytes, x));
    const Time streamStart = x.blocks.empty() ? x.last : x.blocks.front().start;
    takeReplies(bestReading(rest.bytes, candidates, parts), rest, candidates, parts, streamStart,
                v);
    v.beforeStream += static_cast<int>(x.waitedAtOpen);
    v.kind = kindOf(v, sent);
    return v;
}

} // namespace services
