#include "linkverdict.h"

#include <algorithm>
#include <cstddef>

namespace services {

using Time = Exchange::Time;

void Exchange::add(const print::JobEvent& e) {
    using Kind = print::JobEvent::Kind;
    last = std::max(last, e.at);
    switch (e.kind) {
    case Kind::Block:
        blocks.push_back({e.part, e.at, e.at + e.duration, e.bytes});
        last = std::max(last, e.at + e.duration);
        break;
    case Kind::WriteFailed:
        // The block told before it holds what did go out; the part never went whole.
        if (!blocks.empty() && blocks.back().part == e.part)
            blocks.back().whole = false;
        break;
    case Kind::Pausing:
        pauses.push_back({e.part, e.at, e.at + e.duration});
        break;
    case Kind::Wait:
        waits.push_back({e.part, e.at - e.duration, e.at, e.reply});
        break;
    case Kind::Arrived:
        for (const char c : e.bytes)
            incoming.push_back({e.at, static_cast<std::uint8_t>(c)});
        break;
    case Kind::Drain:
        drain = Pause{e.part, e.at - e.duration, e.at};
        break;
    case Kind::Open:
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

std::vector<EchoByte> cookedEcho(const std::string& sent) {
    std::vector<EchoByte> out;
    std::vector<std::size_t> line; // the sent bytes of the line being edited, in order
    // C0 and DEL come back as ^X; bytes from 0x80 on as they came (Linux's own line does so).
    const auto control = [](std::uint8_t c) { return c < 0x20 || c == 0x7F; };
    bool literal = false;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(sent[i]);
        const auto put = [&](std::uint8_t b) { out.push_back({b, i}); };
        const auto shown = [&](std::uint8_t b) {
            if (control(b) && b != '\t') {
                put('^');
                put(static_cast<std::uint8_t>(b ^ 0x40));
            } else {
                put(b);
            }
        };
        const auto rubOut = [&](std::size_t of) {
            const auto b = static_cast<std::uint8_t>(sent[of]);
            for (int column = 0; column < (control(b) && b != '\t' ? 2 : 1); ++column) {
                put('\b');
                put(' ');
                put('\b');
            }
        };
        if (literal) {
            literal = false;
            shown(c);
            line.push_back(i);
            continue;
        }
        switch (c) {
        case 0x11: // ^Q and ^S: flow control, kept by the line
        case 0x13:
            break;
        case 0x04: // ^D ends the line unseen
            line.clear();
            break;
        case '\r': // read as NL, which goes back as CR LF
        case '\n':
            put('\r');
            put('\n');
            line.clear();
            break;
        case 0x03: // ^C, ^\, ^Z: a signal, and the line is thrown away
        case 0x1C:
        case 0x1A:
            shown(c);
            line.clear();
            break;
        case 0x12: // ^R shows the line again on a line of its own
            shown(c);
            put('\r');
            put('\n');
            for (const std::size_t j : line)
                shown(static_cast<std::uint8_t>(sent[j]));
            break;
        case 0x15: // ^U rubs the line out
            for (auto j = line.rbegin(); j != line.rend(); ++j)
                rubOut(*j);
            line.clear();
            break;
        case 0x7F: // DEL rubs out the last character
            if (!line.empty()) {
                rubOut(line.back());
                line.pop_back();
            }
            break;
        case 0x17: { // ^W rubs out the last word and the spaces behind it
            const auto isSpace = [&](std::size_t j) { return sent[j] == ' ' || sent[j] == '\t'; };
            while (!line.empty() && isSpace(line.back())) {
                rubOut(line.back());
                line.pop_back();
            }
            while (!line.empty() && !isSpace(line.back())) {
                rubOut(line.back());
                line.pop_back();
            }
            break;
        }
        case 0x16: // ^V: the next byte as it is, "^" shown meanwhile
            put('^');
            put('\b');
            literal = true;
            break;
        default:
            shown(c);
            line.push_back(i);
            break;
        }
    }
    return out;
}

namespace {

struct Sent {
    std::uint8_t value;
    Time at; // its block began; no echo of it can come before
};

// The longest run of `incoming` that is `expected` in order, each byte after the one it echoes
// was sent: for each incoming byte, the expected byte it is (or -1).
std::vector<int> align(const std::vector<Exchange::Byte>& incoming, std::size_t n,
                       const std::vector<EchoByte>& expected, const std::vector<Sent>& sent) {
    const std::size_t m = expected.size();
    std::vector<int> matched(incoming.size(), -1);
    if (n == 0 || m == 0)
        return matched;
    // Lengths of the longest common runs of incoming[i..] and expected[j..].
    std::vector<std::uint16_t> length((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
        return length[i * (m + 1) + j];
    };
    const auto fits = [&](std::size_t i, std::size_t j) {
        return incoming[i].value == expected[j].value &&
               incoming[i].at >= sent[expected[j].from].at;
    };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            at(i, j) = fits(i, j) ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                                  : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (fits(i, j) && at(i, j) == at(i + 1, j + 1) + 1) {
            matched[i++] = static_cast<int>(j++);
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return matched;
}

struct EchoFound {
    std::vector<int> matched; // per incoming byte: the expected byte it echoes, or -1
    int count = 0;
    std::size_t expected = 0;
};

EchoFound findEcho(const std::vector<Exchange::Byte>& incoming, const std::vector<Sent>& sent,
                   const std::vector<EchoByte>& expected) {
    // A line that talks on for the whole job is judged by its first bytes: enough for any echo
    // of a receipt, and the table stays small.
    constexpr std::size_t kLooked = 1200;
    constexpr std::size_t kExpected = 2600;
    const std::size_t n = std::min(incoming.size(), kLooked);
    const std::vector<EchoByte> cut(
        expected.begin(),
        expected.begin() + static_cast<std::ptrdiff_t>(std::min(expected.size(), kExpected)));
    EchoFound found{align(incoming, n, cut, sent), 0, expected.size()};
    int first = -1;
    int last = -1;
    for (const int j : found.matched) {
        if (j < 0)
            continue;
        ++found.count;
        if (first < 0)
            first = j;
        last = j;
    }
    // An echo goes on as the stream went: most of the stretch it covers, and more than a few
    // bytes, or a few in a row; or the stream's first byte alone and nothing else. A printer's
    // replies may match a byte here and there, never a stretch.
    const int span = last - first + 1;
    const bool stretch =
        found.count >= 2 && found.count * 2 >= span && (found.count >= 4 || found.count == span);
    const bool firstAlone = found.count == 1 && incoming.size() == 1 && first == 0;
    if (!stretch && !firstAlone) {
        found.matched.assign(incoming.size(), -1);
        found.count = 0;
    }
    return found;
}

// What the bytes that are no echo say of the far end.
LinkVerdict::Echo::FarEnd farEnd(const std::vector<Exchange::Byte>& incoming,
                                 const std::vector<int>& matched) {
    std::string rest;
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        if (matched[i] < 0) {
            const auto c = static_cast<char>(incoming[i].value);
            rest += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    if (rest.find("login") != std::string::npos || rest.find("password") != std::string::npos)
        return LinkVerdict::Echo::FarEnd::Login;
    if (rest.find("error") != std::string::npos || rest.find("\r\nok\r\n") != std::string::npos)
        return LinkVerdict::Echo::FarEnd::Modem;
    return LinkVerdict::Echo::FarEnd::Unknown;
}

// One way to read the replies: for each part, the first byte after its block (and after the
// reply before) is its reply, or the part has none.
struct Reading {
    std::array<int, 3> reply{-1, -1, -1}; // index into the bytes that are no echo
    int replies = 0;
    Time spread{}; // between the slowest and the quickest answer
    int late = 0;
    Time delays{};
};

struct PartTimes {
    bool judged = false; // its block went out whole and it was waited for
    Time sentBy{};       // its block's last byte went out
    Time waitStart{};
    Time deadline{}; // where the wait gave up, or would have
};

bool better(const Reading& a, const Reading& b) {
    if (a.replies != b.replies)
        return a.replies > b.replies;
    // Under 50 ms the times of a loaded machine tell nothing.
    constexpr Time kSame = std::chrono::milliseconds(50);
    if (a.spread + kSame < b.spread || b.spread + kSame < a.spread)
        return a.spread < b.spread;
    if (a.late != b.late)
        return a.late < b.late;
    return a.delays < b.delays;
}

Reading readReplies(const std::vector<Exchange::Byte>& bytes, const std::array<PartTimes, 3>& parts,
                    unsigned takes) {
    Reading r;
    std::size_t next = 0;
    Time answered = Time::min();
    Time quickest = Time::max();
    Time slowest = Time::min();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!(takes & (1U << k)))
            continue;
        if (!parts[k].judged)
            return {{-1, -1, -1}, -1, {}, 0, {}};
        // A byte that came as the block went out, or before, answers an earlier part.
        while (next < bytes.size() && bytes[next].at <= parts[k].sentBy)
            ++next;
        if (next == bytes.size())
            return {{-1, -1, -1}, -1, {}, 0, {}};
        const Time at = bytes[next].at;
        const Time delay = at - std::max(parts[k].sentBy, answered);
        r.reply[k] = static_cast<int>(next);
        ++r.replies;
        quickest = std::min(quickest, delay);
        slowest = std::max(slowest, delay);
        r.delays += delay;
        if (at > parts[k].deadline)
            ++r.late;
        answered = at;
        ++next;
    }
    r.spread = r.replies > 1 ? slowest - quickest : Time{};
    return r;
}

} // namespace

LinkVerdict judge(const Exchange& x, bool sent) {
    LinkVerdict v;
    std::vector<Sent> stream;
    std::string bytes;
    for (const auto& b : x.blocks) {
        for (const char c : b.bytes)
            stream.push_back({static_cast<std::uint8_t>(c), b.start});
        bytes += b.bytes;
    }
    std::vector<Exchange::Byte> incoming = x.incoming;
    std::stable_sort(incoming.begin(), incoming.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });

    // The echo, as the stream went out or as a terminal changes it: whichever explains more.
    std::vector<EchoByte> asSent;
    asSent.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        asSent.push_back({static_cast<std::uint8_t>(bytes[i]), i});
    EchoFound echo = findEcho(incoming, stream, asSent);
    v.echo.kind = LinkVerdict::Echo::Kind::AsSent;
    if (EchoFound cooked = findEcho(incoming, stream, cookedEcho(bytes));
        cooked.count > echo.count) {
        echo = std::move(cooked);
        v.echo.kind = LinkVerdict::Echo::Kind::Cooked;
    }
    if (echo.count == 0)
        v.echo.kind = LinkVerdict::Echo::Kind::None;
    v.echo.echoed = echo.count;
    v.echo.expected = static_cast<int>(echo.expected);
    if (echo.count > 0)
        v.echo.farEnd = farEnd(incoming, echo.matched);

    // The parts' times, and the bytes that are no echo.
    std::array<PartTimes, 3> parts{};
    for (int k = 1; k <= 3; ++k) {
        const Exchange::Block* block = x.block(k);
        const Exchange::Wait* wait = x.wait(k);
        if (!block || !block->whole)
            continue;
        PartTimes& p = parts[static_cast<std::size_t>(k - 1)];
        p.sentBy = block->end;
        if (!wait) {
            // Still in its pause, or the job ended before the wait: judged as far as it went.
            const Time pauseEnd = [&] {
                for (const auto& pause : x.pauses) {
                    if (pause.part == k)
                        return pause.end;
                }
                return block->end;
            }();
            p.judged = true;
            p.waitStart = pauseEnd;
            p.deadline = pauseEnd + kReplyWait;
            continue;
        }
        p.judged = true;
        p.waitStart = wait->start;
        p.deadline = wait->result == print::SerialLink::ReadResult::TimedOut
                         ? wait->end
                         : wait->start + kReplyWait;
    }
    std::vector<Exchange::Byte> others;
    std::vector<std::size_t> otherIndex;
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        if (echo.matched[i] < 0) {
            others.push_back(incoming[i]);
            otherIndex.push_back(i);
        }
    }

    Reading best = readReplies(others, parts, 0);
    for (unsigned takes = 1; takes < 8; ++takes) {
        const Reading r = readReplies(others, parts, takes);
        if (r.replies >= 0 && better(r, best))
            best = r;
    }

    // Each byte's part: the last one whose block was all sent before it came.
    const auto partOf = [&](Time at) {
        int part = 0;
        for (const auto& b : x.blocks) {
            if (b.whole && b.end < at)
                part = std::max(part, b.part);
        }
        return part;
    };
    v.roles.assign(incoming.size(), LinkVerdict::Role::Extra);
    v.roleParts.assign(incoming.size(), 0);
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        v.roleParts[i] = partOf(incoming[i].at);
        if (echo.matched[i] >= 0)
            v.roles[i] = LinkVerdict::Role::Echo;
    }
    std::vector<bool> isReply(others.size(), false);
    for (std::size_t k = 0; k < 3; ++k) {
        if (best.reply[k] < 0)
            continue;
        const auto r = static_cast<std::size_t>(best.reply[k]);
        isReply[r] = true;
        LinkVerdict::Reply& reply = v.parts[k];
        reply.at = others[r].at;
        reply.afterWait = reply.at - parts[k].waitStart;
        const bool late = reply.at > parts[k].deadline;
        reply.state = late ? LinkVerdict::Reply::State::Late : LinkVerdict::Reply::State::InTime;
        reply.late = late ? reply.at - parts[k].deadline : Time{};
        v.roles[otherIndex[r]] = late ? LinkVerdict::Role::LateReply : LinkVerdict::Role::Reply;
        v.roleParts[otherIndex[r]] = static_cast<int>(k + 1);
    }
    // A byte close behind its part's reply is more of that reply, as a burst from the printer.
    constexpr Time kBurst = std::chrono::milliseconds(30);
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (isReply[i])
            continue;
        const int part = v.roleParts[otherIndex[i]];
        ++v.extra[static_cast<std::size_t>(part)];
        if (part >= 1 && part <= 3) {
            const LinkVerdict::Reply& reply = v.parts[static_cast<std::size_t>(part - 1)];
            if (reply.state != LinkVerdict::Reply::State::None && others[i].at >= reply.at &&
                others[i].at - reply.at <= kBurst)
                ++v.extraWithReplies;
        }
    }

    using Kind = LinkVerdict::Kind;
    using State = LinkVerdict::Reply::State;
    int answered = 0;
    int late = 0;
    for (const auto& p : v.parts) {
        answered += p.state != State::None;
        late += p.state == State::Late;
    }
    if (!sent)
        v.kind = Kind::Failed;
    else if (v.echo.kind != LinkVerdict::Echo::Kind::None)
        v.kind = Kind::Echo;
    else if (answered == 0)
        v.kind = Kind::NoReply;
    else if (late > 0)
        v.kind = Kind::Late;
    else if (answered < 3)
        v.kind = Kind::SomeReplies;
    else if (v.extraBytes() > 0)
        v.kind = Kind::Extra;
    else
        v.kind = Kind::Answered;
    return v;
}

} // namespace services
