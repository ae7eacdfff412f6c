/*
 * A thread reads the device in run() and passes each chunk to add(), which fills a byte queue and
 * a list of timed notes under one mutex. take() and takeAll() consume the queue and arrivals() the
 * notes, neither touching the other. The mutex does not guard thread_ and device_, so start() and
 * stop() must not run at the same time.
 */
#include "linewatch.h"

#include <algorithm>

namespace print {

void LineWatch::start(Device device) {
    // The old thread has to be joined first: device_ is replaced below without the lock, and
    // assigning to a joinable std::thread terminates the program.
    stop();
    {
        const std::lock_guard lock(mutex_);
        queue_.clear();
        notes_.clear();
        noted_ = 0;
        unqueued_ = 0;
        failed_ = false;
        failedAt_ = {};
        stopping_ = false;
        error_ = {};
    }
    device_ = std::move(device);
    thread_ = std::thread([this] { run(); });
}

void LineWatch::stop() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The flag is set before the wake, so the loop finds it once the read returns; the lock is
    // already released, as the thread needs it to look.
    device_.wake();
    thread_.join();
}

void LineWatch::run() {
    char buffer[512];
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        LinkError error;
        const long n = device_.readSome(buffer, sizeof buffer, error);
        // Stamped as soon as the read returns: the thread does nothing else.
        const auto at = Clock::now();
        if (n > 0) {
            add(buffer, static_cast<std::size_t>(n), at);
        } else if (n < 0) {
            const std::lock_guard lock(mutex_);
            // A read error that comes during a stop is not recorded as a failure of the line.
            if (!stopping_) {
                failed_ = true;
                failedAt_ = at;
                error_ = std::move(error);
            }
            arrived_.notify_all();
            return;
        }
    }
}

void LineWatch::add(const char* bytes, std::size_t n, Clock::time_point at) {
    const std::lock_guard lock(mutex_);
    // noted_ stays within kNotedLimit, so the subtraction cannot wrap. With 16380 bytes noted and
    // 10 arriving, kept is 4 and the note counts the other 6 as unnoted.
    const std::size_t kept = std::min(n, kNotedLimit - noted_);
    for (std::size_t i = 0; i < n; ++i) {
        if (queue_.size() < kQueueLimit)
            queue_.push_back({static_cast<std::uint8_t>(bytes[i]), at, i < kept});
        else
            ++unqueued_;
    }
    if (kept > 0) {
        notes_.push_back({at, std::string(bytes, kept), n - kept, at});
        noted_ += kept;
    } else if (!notes_.empty() && notes_.back().bytes.empty()) {
        // Past the limit one note counts them all until the notes are taken.
        notes_.back().unnoted += n;
        notes_.back().until = at;
    } else {
        notes_.push_back({at, {}, n, at});
    }
    arrived_.notify_all();
}

SerialLink::ReadResult LineWatch::take(std::uint8_t& byte, Clock::time_point& arrived,
                                       Clock::time_point deadline, LinkError& error) {
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, deadline, [this] { return !queue_.empty() || failed_; });
    // Queued bytes go before a failure, so a reply that came before the line went is still
    // delivered.
    if (!queue_.empty()) {
        byte = queue_.front().byte;
        arrived = queue_.front().at;
        queue_.pop_front();
        return SerialLink::ReadResult::Byte;
    }
    if (failed_) {
        error = error_;
        return SerialLink::ReadResult::Failed;
    }
    return SerialLink::ReadResult::TimedOut;
}

std::string LineWatch::takeAll(std::size_t limit, std::size_t& unnoted) {
    const std::lock_guard lock(mutex_);
    std::string bytes;
    unnoted = 0;
    while (!queue_.empty() && bytes.size() < limit) {
        bytes += static_cast<char>(queue_.front().byte);
        unnoted += queue_.front().noted ? 0 : 1;
        queue_.pop_front();
    }
    return bytes;
}

std::vector<Arrival> LineWatch::arrivals() {
    const std::lock_guard lock(mutex_);
    std::vector<Arrival> taken;
    // noted_ is not reset here: the limit counts from start(), not from the last call.
    taken.swap(notes_);
    return taken;
}

LineWatch::Clock::time_point LineWatch::failedAt() const {
    const std::lock_guard lock(mutex_);
    return failedAt_;
}

std::size_t LineWatch::unqueued() const {
    const std::lock_guard lock(mutex_);
    return unqueued_;
}

} // namespace print
