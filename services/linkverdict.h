#pragma once

#include "print/printjob.h"
#include "sample/receipt.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// Parts 1 to 3: the printer answers each with a byte; part 4, the last, it answers not.
inline constexpr int kRepliedParts = sample::kPartCount - 1;

// One job's exchange as the line saw it, made of the job's events: what went out and when,
// the pauses and the waits, and every byte that came in with the time it reached the port.
struct Exchange {
    using Time = std::chrono::microseconds; // since the port opened

    struct Block {
        int part = 0;
        Time start{};
        Time end{}; // its last byte began to be written
        std::string bytes;
        bool whole = true; // false: a write failed after `bytes`
        // When its first byte began to cross the line at the port's speed (print::kByteTime),
        // behind what was written before, and the earliest its last byte can have reached the
        // far end (less 5 % for a fast clock): what came before that cannot answer it.
        Time onLine{};
        Time reached{};
    };
    struct Pause {
        int part = 0;
        Time start{};
        Time end{};
    };
    struct Wait {
        int part = 0;
        Time start{};
        Time end{};
        print::SerialLink::ReadResult result = print::SerialLink::ReadResult::TimedOut;
        Time took{}; // Byte: when the byte it took had come
    };
    struct Byte {
        Time at{};
        std::uint8_t value = 0;
    };

    std::vector<Block> blocks;
    std::vector<Pause> pauses;
    std::vector<Wait> waits;
    std::vector<Byte> incoming;   // in the order they came
    std::optional<Pause> drain;   // the wait for the line to take the end of part 4
    std::size_t waitedAtOpen = 0; // bytes that waited in the port when it opened
    Time last{};                  // the latest step told
    Time lineFree{};              // when the line has sent all that was written, at its speed

    void add(const print::JobEvent& event);
    const Block* block(int part) const;
    const Wait* wait(int part) const;
};

// The settings of a terminal line that change what it echoes.
struct LineSettings {
    bool canonical = true; // icanon, isig, iexten; off: raw (nor icrnl, ixon, opost either)
    bool echoctl = true;   // a control byte echoed as ^X, else as it came
    bool icrnl = true;     // CR read as NL
    bool ixon = true;      // ^Q and ^S kept by the line for flow control
    bool onlcr = true;     // opost and onlcr: NL sent as CR LF
    bool operator==(const LineSettings&) const = default;
};

// What the printer's side of the line did during one job, as data: texts::verdict says it.
struct LinkVerdict {
    enum class Kind {
        Answered,    // a reply after each of parts 1 to 3, each in time, and nothing more
        NoReply,     // no reply at all
        SomeReplies, // some parts had none; the others their reply in time
        Late,        // a part's reply came after its wait, or where it would have given up
        Extra,       // every part answered in time, and bytes came that answer nothing
        Echo,        // what was sent came back: no printer does that
        Terminal,    // no echo, but a login prompt, a modem's or a terminal's own words came
        Failed,      // the receipt did not go out: the status says why
    };
    struct Reply {
        enum class State { None, InTime, Late };
        State state = State::None;
        Exchange::Time at{};        // when it came
        Exchange::Time afterWait{}; // from the beginning of its wait (less than 0: in the pause)
        Exchange::Time late{};      // beyond the time the program waits for it
    };
    // What came back of the stream, and what the far end said of its own.
    struct Echo {
        enum class Kind { None, AsSent, Cooked };
        enum class FarEnd { Unknown, Login, Modem, Terminal };
        Kind kind = Kind::None;
        FarEnd farEnd = FarEnd::Unknown;
        int echoed = 0;    // bytes of the echo that came
        int expected = 0;  // of so many the stream makes, a terminal's changes made
        LineSettings line; // Cooked: the terminal line's settings that explain it
        std::string said;  // Terminal: the far end's words (printable ASCII, cut short)
        int saidBytes = 0; // bytes of the far end's own words (a prompt, an answer): no
                           // replies, nor counted in `extra`
        bool whole() const { return echoed * 10 >= expected * 9; }
    };
    // What each byte that came in was, in the order they came. The far end's own words are
    // Extra: they answer nothing.
    enum class Role { Reply, LateReply, Extra, Echo };

    LinkVerdict() = default;
    explicit LinkVerdict(Kind k) : kind(k) {}

    Kind kind = Kind::Failed;
    std::array<Reply, kRepliedParts> parts{};
    std::array<int, sample::kPartCount + 1> extra{}; // bytes that answer nothing, by the last
                                                     // part that had reached the far end before
                                                     // them: [0] before part 1, [4] after part 4
    int extraWithReplies = 0; // of them, those that came with a reply, in its burst (a reply
                              // of several bytes)
    // Bytes that came before the receipt's first byte went out (waiting at the open, or between
    // the open and part 1): no reply and no fault of the line, as a printer that greets the open
    // with a status byte sends them; not among `extra`.
    int beforeStream = 0;
    Echo echo;
    std::vector<Role> roles;
    std::vector<int> roleParts; // the part each byte belongs to (0: before part 1)

    bool answered(int part) const {
        return parts[static_cast<std::size_t>(part - 1)].state != Reply::State::None;
    }
    int extraBytes() const;
};

// How long the job waits for each reply: a reply that comes later is late.
inline constexpr std::chrono::milliseconds kReplyWait = print::kReplyTimeout;

// What the exchange says of the far end.
// - A byte that came before a part's block can have reached the far end (Exchange::Block::
//   reached) cannot answer that part.
// - Bytes that come together (a burst: gaps of a few byte times) are one answer: a burst
//   answers one part at most, and its other bytes are more of that reply. A long run of bytes
//   (noise at the line's speed) is no answer of a printer: each of its bytes is judged alone.
// - The printer's replies come in order, one a part. A reply that the part's wait took is in
//   time; one that came after the wait gave up (or, where the wait took another byte, after
//   the time it would have given up) is that part's late reply.
// - Where the times leave a choice, the reading that makes the most replies wins, then the one
//   with the steadiest time to answer (each counted from when the printer had its part and had
//   answered the one before), then the fewest late ones. A reading that makes a late reply out
//   of a burst that came at once after the next part reached the far end wins on none of these
//   by the number of its replies.
// - An echo is a run of the stream sent, in order, each byte between the moment it was written
//   and its time on the line and an adapter's latency after: as it went out, or as a terminal
//   line changes it under its usual settings (cookedEcho), whichever explains more. Chance
//   matches in noise make no echo, and no byte of an echo is a reply.
// - A login prompt, a modem's words or a terminal's answer (printable text) tell what is on
//   the far end, whatever else came; they are no replies.
// `sent`: the receipt went out (else Failed, with the rest as seen).
LinkVerdict judge(const Exchange& exchange, bool sent);

// What a terminal line with `line`'s settings and echo on sends back of `sent`: each byte with
// the index of the sent byte it echoes. In canonical mode (the system's usual settings: echo,
// ^X for control characters, CR to NL, NL to CR LF, ^C ^\ ^Z, ^D, ^Q ^S, ^R ^U ^W ^V DEL taken
// as its keys) a signal's key (^C) also throws away what the line had not yet handed on: where
// the far end reads slowly, the echo of the bytes before it may be missing.
struct EchoByte {
    std::uint8_t value = 0;
    std::size_t from = 0;
};
std::vector<EchoByte> cookedEcho(const std::string& sent, const LineSettings& line = {});

} // namespace services
