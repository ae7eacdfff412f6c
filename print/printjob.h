#pragma once

#include "bytestream.h"
#include "seriallink.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace print {

// Pause between parts: the printer needs 150 ms for every line of the part it was just sent.
inline constexpr std::chrono::milliseconds kPausePerLine{150};

using Pause = std::function<void(std::chrono::milliseconds)>;
// Told when the port has opened, before the first byte goes out.
using OnConnected = std::function<void()>;

struct PrintRequest {
    std::string portName;
    int brightness = kDefaultBrightness;
    PrintParts parts;
};

struct PrintOutcome {
    enum class Status { Sent, PortUnavailable, PartTooLong, SendFailed };
    Status status = Status::Sent;
    int part = 0;    // PartTooLong, SendFailed: the part (1 to 4) concerned
    LinkError error; // PortUnavailable, SendFailed: why
};

// One step of a job as it happened, as data: the exchange log and the window's progress are
// made of these above print/.
struct JobEvent {
    enum class Kind {
        Open,        // `ok`, or not with `error`; `bytes` what waited in the port at the open,
                     // from before the job, read then and never taken for a reply (`unlisted`:
                     // how many more waited, thrown away)
        Block,       // `bytes` went out for `part`; part 1's begins with the brightness and 0x04;
                     // `duration` until its last byte's write began
        WriteFailed, // the next byte of `part` did not go out: `error`, `bytes` what did
        Pausing,     // told as it begins: `duration` after `part`, its `lines`
        Wait,        // for the reply to `part`: `reply`, `duration`, `error` when it failed;
                     // for a byte, the byte in `bytes` and how long it had been `queued`; when
                     // the line failed, told when the port saw it go, `duration` up to then, or
                     // where that was before the wait began, `lostBefore` it and no `duration`
        Arrived,     // `bytes` reached the port at `at`, whatever the job was doing then;
                     // `unlisted`: more that came from `at` to `at + duration`, beyond what the
                     // port notes of a job (LineWatch::kNotedLimit), counted only
        Read,        // (`part` 4) `bytes` waited in the port after the last block, read at once;
                     // `unlisted` of them no Arrived told (they came beyond the notes), and
                     // `dropped` bytes came while the port's queue was full and were kept nowhere
        Drain,       // the line took the end of part 4 (`ok`), in `duration`
        Close,       // `ok`, or the queued bytes could not be sent: `error`
    };
    JobEvent() = default;
    explicit JobEvent(Kind k) : kind(k) {}

    Kind kind = Kind::Open;
    std::chrono::microseconds at{}; // since the port opened (the open itself is at 0)
    int part = 0;
    std::string bytes;
    std::chrono::microseconds duration{};
    // Wait: from the byte's arrival to the wait's end; no more than `duration` when it came
    // during the wait.
    std::chrono::microseconds queued{};
    int lines = 0;
    SerialLink::ReadResult reply = SerialLink::ReadResult::TimedOut;
    bool ok = true;
    LinkError error;
    // Open, Arrived, Read: bytes the event counts but does not hold (see Kind).
    std::size_t unlisted = 0;
    // Read: bytes the port's full queue had no room for (see Kind).
    std::size_t dropped = 0;
    // Wait that failed: how long before the wait began the port saw the line go; 0 when it went
    // during the wait, or the port cannot tell.
    std::chrono::microseconds lostBefore{};
};

using JobClock = std::function<std::chrono::steady_clock::time_point()>;

// Who watches a job: told of every step in order, with the times read from `clock` (the steady
// clock when empty; tests give one of their own). A link that notes arrivals
// (SerialLink::notesArrivals) stamps them on the same clock. The bytes that came in are told at
// their arrival times, in time order with the steps: a block at its beginning once it has gone
// out, with what came during it after it; a pause as it begins, a wait and the drain as they
// end, each with what came during it before it.
// From a link that notes them in real time (SerialLink::notesInRealTime, as the serial port
// does), what comes during a pause, a wait or the drain is told within 50 ms of its coming, by a
// thread of the job's beside it: onEvent is then called from that thread too, but never from
// two at once, and every call from either thread happens before the next. From any other link,
// every call is made on the job's own thread, as the job goes.
struct JobObserver {
    std::function<void(const JobEvent&)> onEvent;
    JobClock clock;
    explicit operator bool() const { return static_cast<bool>(onEvent); }
};

// One print job: opens the port, sends the stream byte by byte, paces parts 1 to 3 by their
// line counts and waits for the printer's reply after each, waits for the line to take the end
// of part 4, and closes the port again. The reply byte is not looked at. With an observer, the
// bytes already waiting after the end of part 4 are read too, without waiting, for it alone.
PrintOutcome runPrintJob(SerialLink& link, const Pause& pause, const PrintRequest& request,
                         const OnConnected& connected = {}, const JobObserver& observer = {});

} // namespace print
