#pragma once

#include "linkerror.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace print {

// How long the printer has to answer a part, from the end of the pause after it.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};

// The printer's line: 9600 baud, 8 data bits, no parity, 1 stop bit.
inline constexpr int kBaudRate = 9600;
// One byte on the line: a start bit, 8 data bits and a stop bit, to the nearest microsecond.
inline constexpr std::chrono::microseconds kByteTime{(10 * 1'000'000 + kBaudRate / 2) / kBaudRate};
static_assert(kByteTime.count() == 1042);
// What the serial port's drain() waits beyond the bytes' time on the line: a USB adapter's
// latency (16 ms on an FTDI), and on a pseudo-terminal, which tells nothing of what its reader
// took, room for a reader at half the line's speed through part 4 of 98 bytes.
inline constexpr std::chrono::milliseconds kDrainMargin{200};

// More than the kernel's input buffer of a serial port holds (4 KiB) is no reply of a printer's.
inline constexpr std::size_t kMaxWaitingRead = 4096;

// Bytes that reached the port together, and when: the port's own note, made as they came.
struct Arrival {
    std::chrono::steady_clock::time_point at;
    std::string bytes;
    // Bytes that came beyond what the port notes for a job (LineWatch::kNotedLimit): from `at`
    // until `until`, counted but not held in `bytes`.
    std::size_t unnoted = 0;
    std::chrono::steady_clock::time_point until{};
};

// What waited in the incoming queue when the port opened, before the job: read at the open, so
// that no wait takes it for a reply, and kept for the exchange log.
struct WaitingAtOpen {
    std::string bytes;      // the first kMaxWaitingRead of them
    std::size_t beyond = 0; // and how many more came, read and thrown away
};

// What the port took in but could not hand on in full with the last readWaiting().
struct WaitingLeftOut {
    // Of the bytes it gave, those that came beyond the notes' limit: no Arrival holds them.
    std::size_t unnoted = 0;
    // Bytes that came while the queue was full (LineWatch::kQueueLimit waiting unread) and were
    // kept nowhere since the open: neither a wait nor readWaiting() had them.
    std::size_t unqueued = 0;
};

// The serial line to the printer, as the print job uses it.
class SerialLink {
  public:
    enum class ReadResult { Byte, TimedOut, Failed };

    virtual ~SerialLink() = default;

    // Takes effect at the next open.
    virtual void setPortName(const std::string& name) = 0;
    // Opens the port exclusively with the printer's line settings and empties the incoming
    // queue, which holds what came before the job (waitingAtOpen() has it). The outgoing queue
    // is left as it is: the previous close let it drain, and what a reader has not taken yet is
    // still that receipt's.
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    // False when the byte could not be handed on within the output time-out or the line failed.
    virtual bool writeByte(std::uint8_t byte) = 0;
    // Waits up to the input time-out for one byte.
    virtual ReadResult readByte(std::uint8_t& byte) = 0;
    // Waits until the device has taken every byte written, for at most the time they need on
    // the line plus a margin. False on a hang-up or an error before that, or when the bound
    // runs out. A link with no device behind it (a recording) has nothing to wait for.
    virtual bool drain() { return true; }
    // What has come in and waits to be read, up to kMaxWaitingRead bytes, taken at once and
    // without waiting; empty when nothing has, or when reading fails (it is read for the
    // exchange log alone, never for the job).
    virtual std::string readWaiting() { return {}; }
    // Whether the link notes when each byte reaches it, whatever the job is doing meanwhile
    // (writing, pausing or waiting). A link that does not has its bytes stamped as they are read.
    virtual bool notesArrivals() const { return false; }
    // What has reached the port since the last call (or since the open), in order, each with the
    // time it came on the steady clock. It takes nothing from what readByte() and readWaiting()
    // read: the notes are the port's own, kept beside its queue until the next open.
    virtual std::vector<Arrival> arrivals() { return {}; }
    // Whether arrivals() may be called from a thread beside the job's while the job writes,
    // pauses or waits, each note made on the steady clock as the byte came: the job's observer
    // then hears of the bytes while the job is still pausing or waiting.
    virtual bool notesInRealTime() const { return false; }
    // When the byte the last readByte() gave had reached the port.
    virtual std::chrono::steady_clock::time_point lastArrival() const { return {}; }
    // When the port saw the line fail (a hang-up, an error), on the steady clock, however long
    // before the job came to know it; the clock's epoch where it has not, or the link cannot tell.
    virtual std::chrono::steady_clock::time_point lineLost() const { return {}; }
    // What had come in before the last open (see WaitingAtOpen).
    virtual WaitingAtOpen waitingAtOpen() const { return {}; }
    // What the last readWaiting() could not hand on (see WaitingLeftOut).
    virtual WaitingLeftOut waitingLeftOut() const { return {}; }
    // Sends what is still queued, then closes; does nothing when closed. False when the queued
    // bytes could not be sent.
    virtual bool close() = 0;
    // Why the last operation failed.
    virtual LinkError lastError() const = 0;
};

} // namespace print
