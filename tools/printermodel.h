#pragma once

#include "print/receiptdecoder.h"
#include "print/seriallink.h"
#include "printeroptions.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

using Clock = std::chrono::steady_clock;

// The printer's end of the line. A byte the program wrote has reached the printer once its ten
// bits have crossed: a byte time after it was written or after the byte before it had reached
// the printer, whichever is later. What the printer sends crosses the other way alike: a byte
// begun no sooner than asked and a byte time after the one before it reaches the program a
// byte time after it began. So a reply comes no sooner than its block's time on the line and
// its own, and a byte at the open a byte time after it. With a byte time of 0 (--unpaced),
// every byte at once.
class PacedLine {
  public:
    struct Byte {
        unsigned char value;
        Clock::time_point at; // received, or due at the program
    };

    explicit PacedLine(std::chrono::microseconds byteTime) : byteTime_(byteTime) {}

    // Bytes read from the port at `now`.
    void arrived(std::string_view bytes, Clock::time_point now);
    // The next byte that has crossed by `by`, if any.
    std::optional<Byte> received(Clock::time_point by);
    // Bytes to send, the first begun at `from` or once the line is free.
    void send(std::string_view bytes, Clock::time_point from);
    // When a byte asked for at `from` could begin.
    Clock::time_point free(Clock::time_point from) const {
        return std::max(from, lastOut_ + byteTime_);
    }
    // A loop's byte, begun as the byte it returns reached the printer's end: the same bits.
    Clock::time_point looped(Clock::time_point received) const { return received - byteTime_; }
    // What is due at the program by `now`, taken off the line.
    std::string due(Clock::time_point now);
    // The next time a byte is received or due at the program; the end of time while none waits.
    Clock::time_point next() const;
    // The port closed: what was still to go is lost, and the next job's line starts idle.
    void closed();

  private:
    std::chrono::microseconds byteTime_;
    std::deque<Byte> in_;
    std::deque<Byte> out_;
    Clock::time_point lastIn_{};
    Clock::time_point lastOut_{};
};

// The virtual printer without its port: fed what the program wrote with the time it came and
// told of the port's open and close, it decodes the stream, shows each receipt, and says what
// goes back and when: the replies after parts 1 to 3, the echoes, the noise, the texts, each
// at the line's speed. It reads no clock of its own: every time is given to it. Its owner
// carries out what it says: writes what is due at the time it is due, shows what it tells,
// sleeps while it is busy (--slow).
class PrinterModel {
  public:
    // Something for the terminal: a receipt as it would come out, with its bytes (--stream),
    // or what was wrong with a stream (no bytes).
    struct Told {
        std::string text;
        std::string stream;
    };

    explicit PrinterModel(Options options);

    // The program opened the port at `at`.
    void opened(Clock::time_point at);
    // True while the greeting at the open (--at-open) waits for the program's line settings.
    bool awaitsSettings() const { return greeting_; }
    // The program's line settings as seen at `at`: with its echo off the greeting goes at once,
    // and 200 ms after the open it goes all the same.
    void settingsSeen(bool echoOff, Clock::time_point at);
    // Bytes the program wrote, read from the port at `at`.
    void arrived(std::string_view bytes, Clock::time_point at);
    // What the terminal line (--cooked-echo) gave back at `at`: sent on at once.
    void fromTerminalLine(std::string_view bytes, Clock::time_point at);
    // Everything due by `now`: the bytes that have crossed are read, the replies, the noise and
    // the text that are due are sent.
    void advance(Clock::time_point now);
    // The program closed the port, seen at `at`: all it wrote is read, a receipt cut short is
    // told, and what was still to go back is lost.
    void closed(Clock::time_point at);

    // The next time something is due: a byte crossing either way, a reply, noise, the text, the
    // greeting's last moment; the end of time while nothing waits.
    Clock::time_point next() const;
    // What is due at the program by `now`, to be written at once.
    std::string toSend(Clock::time_point now) { return line_.due(now); }
    // --cooked-echo: the bytes for the terminal line, as they came.
    std::string toTerminalLine();
    // What to show since the last call, in order.
    std::vector<Told> told();
    // --slow: the printer reads nothing until then.
    Clock::time_point busyUntil() const { return busyUntil_; }

    // All the receipts asked for (--count) have come.
    bool finished() const { return options_.count > 0 && receipts_ >= options_.count; }
    // A stream was malformed or cut short: the printer's exit status is 3.
    bool sawABadStream() const { return badStream_; }

  private:
    void take(const PacedLine::Byte& b);
    void partDone();

    Options options_;
    bool answering_;
    PacedLine line_;
    print::ReceiptDecoder decoder_;
    Clock::time_point now_{};
    bool discarding_ = false; // after a malformed stream, until the port is closed
    int receipts_ = 0;
    bool badStream_ = false;
    int echoed_ = 0;                    // bytes of this receipt sent back (--echo-first)
    std::deque<Clock::time_point> due_; // replies promised, in order
    Clock::time_point busyUntil_{};     // --slow
    Clock::time_point nextNoise_{};     // while a receipt comes (--noise)
    bool inReceipt_ = false;
    std::uint32_t noise_ = 0x2545F491U; // xorshift: the same noise every run
    bool greeting_ = false;             // --at-open, until the program's settings or greetBy_
    Clock::time_point greetBy_{};
    Clock::time_point sayAt_ = Clock::time_point::max(); // --say, once the port is open
    std::string toTerminalLine_;
    std::vector<Told> told_;
};

} // namespace tools
