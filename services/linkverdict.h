#pragma once

#include "print/printjob.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// One job's exchange as the line saw it, made of the job's events: what went out and when,
// the pauses and the waits, and every byte that came in with the time it reached the port.
struct Exchange {
    using Time = std::chrono::microseconds; // since the port opened

    struct Block {
        int part = 0;
        Time start{};
        Time end{}; // its last byte began to be written: what came before cannot answer it
        std::string bytes;
        bool whole = true; // false: a write failed after `bytes`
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
    };
    struct Byte {
        Time at{};
        std::uint8_t value = 0;
    };

    std::vector<Block> blocks;
    std::vector<Pause> pauses;
    std::vector<Wait> waits;
    std::vector<Byte> incoming; // in the order they came
    std::optional<Pause> drain; // the wait for the line to take the end of part 4
    Time last{};                // the latest step told

    void add(const print::JobEvent& event);
    const Block* block(int part) const;
    const Wait* wait(int part) const;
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
        Failed,      // the receipt did not go out: the status says why
    };
    struct Reply {
        enum class State { None, InTime, Late };
        State state = State::None;
        Exchange::Time at{};        // when it came
        Exchange::Time afterWait{}; // from the beginning of its wait (less than 0: in the pause)
        Exchange::Time late{};      // beyond the time the program waits for it
    };
    // What came back of the stream.
    struct Echo {
        enum class Kind { None, AsSent, Cooked };
        enum class FarEnd { Unknown, Login, Modem };
        Kind kind = Kind::None;
        FarEnd farEnd = FarEnd::Unknown;
        int echoed = 0;   // bytes of the echo that came
        int expected = 0; // of so many the stream makes, a terminal's changes made
        bool whole() const { return echoed * 10 >= expected * 9; }
    };
    // What each byte that came in was, in the order they came.
    enum class Role { Reply, LateReply, Extra, Echo };

    LinkVerdict() = default;
    explicit LinkVerdict(Kind k) : kind(k) {}

    Kind kind = Kind::Failed;
    std::array<Reply, 3> parts{}; // parts 1 to 3
    std::array<int, 5> extra{};   // bytes that answer nothing, by the last part sent before
                                  // them: [0] before part 1 was all sent, [4] after part 4
    int extraWithReplies = 0;     // of them, those that came close behind a reply (a reply of
                                  // several bytes)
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

// What the exchange says of the far end. A byte that came before a part's block was all sent
// cannot answer that part. The printer's replies come in order, one a part; a reply that came
// after its part's wait had given up (or, where the wait took another byte, after the time the
// wait would have given up) is that part's late reply; more bytes after a reply are extra.
// Where the times leave a choice, the one that makes the most replies wins, then the one with
// the steadiest time to answer (each counted from when the printer had its part and had
// answered the one before), then the fewest late ones. An echo is the stream sent, as it
// went out or with a terminal's usual changes, in order, each byte after it was sent; what else
// came is judged as replies. `sent`: the receipt went out (else Failed, with the rest as seen).
LinkVerdict judge(const Exchange& exchange, bool sent);

// What a terminal line in canonical mode with the system's usual settings (echo, ^X for control
// characters, CR to NL, NL to CR LF, ^C ^\ ^Z, ^D, ^Q ^S, ^R ^U ^W ^V DEL taken as its keys)
// sends back of `sent`: each byte with the index of the sent byte it echoes. A signal's key
// (^C) also throws away what the line had not yet handed on: where the far end reads slowly,
// the echo of the bytes before it may be missing.
struct EchoByte {
    std::uint8_t value = 0;
    std::size_t from = 0;
};
std::vector<EchoByte> cookedEcho(const std::string& sent);

} // namespace services
