#pragma once

#include "linkerror.h"
#include "seriallink.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace print {

// What an open port takes in, kept by the port itself: a thread beside the job takes every
// byte from the device as it comes and queues it with the time it came, during the job's
// writes, pauses and waits alike. The job still takes one byte per wait from the front of this
// queue, and whatever waits after the last block at once; the notes of when each byte came are
// read beside, taking nothing from it. Both ports use it (serialport_unix.cpp, _win.cpp); each
// gives the thread its own way to wait for bytes.
class LineWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // The device, as the watching thread uses it.
    struct Device {
        // Waits until bytes have come, the line has failed or wake() was called, and reads what
        // has come into `buffer`: the count read (0: nothing, woken or timed out), or -1 with
        // `error` when the line has failed.
        std::function<long(char* buffer, std::size_t size, LinkError& error)> readSome;
        // Ends a readSome() that waits, from the job's thread.
        std::function<void()> wake;
    };

    LineWatch() = default;
    ~LineWatch() { stop(); }
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // Empties the queue and the notes and starts watching (at the open).
    void start(Device device);
    // Stops watching; what was queued and noted stays until the next start.
    void stop();

    // The next byte and when it came, waiting until `deadline` for one. Failed once the queue is
    // empty and the line has failed, with the reason in `error`.
    SerialLink::ReadResult take(std::uint8_t& byte, Clock::time_point& arrived,
                                Clock::time_point deadline, LinkError& error);
    // Everything queued, up to `limit` bytes, without waiting; `unnoted` of them came beyond the
    // notes' limit.
    std::string takeAll(std::size_t limit, std::size_t& unnoted);
    // What has come since the last call.
    std::vector<Arrival> arrivals();
    // When the watch saw the line fail; the epoch while it has not.
    Clock::time_point failedAt() const;
    // The bytes dropped since the start, the queue being full.
    std::size_t unqueued() const;

    // More than this many bytes unread is no printer's reply: the rest is dropped, as the
    // kernel's buffer of a serial port drops them (still noted, for the log, and counted).
    static constexpr std::size_t kQueueLimit = 4096;
    // The notes stop there too: a line that talks on for a whole job is told by its first 16 KiB,
    // and what came after it by its count (Arrival::unnoted).
    static constexpr std::size_t kNotedLimit = 16384;

  private:
    void run();
    void add(const char* bytes, std::size_t n, Clock::time_point at);

    struct Queued {
        std::uint8_t byte;
        Clock::time_point at;
        bool noted; // within the notes' limit: an Arrival holds it
    };
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Queued> queue_;
    std::vector<Arrival> notes_;
    std::size_t noted_ = 0;
    std::size_t unqueued_ = 0;
    bool failed_ = false;
    Clock::time_point failedAt_{};
    bool stopping_ = false;
    LinkError error_;
    Device device_;
    std::thread thread_;
};

} // namespace print
