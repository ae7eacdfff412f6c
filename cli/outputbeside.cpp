/*
 * Lines pass from the sending to a single writer thread through one queue, so both devices are
 * written in the order the lines were queued. One mutex guards the queue and its counters, and one
 * condition variable serves both directions: new work for the writer, and its end for finish().
 */
#include "outputbeside.h"

#include "services/messages.h"

#include <QIODevice>

#include <utility>

namespace cli {

// writer_ is declared last, so the mutex, queue and flags exist before run() can touch them.
OutputBeside::OutputBeside(QIODevice* out, QIODevice* err)
    : out_(out), err_(err), writer_([this] { run(); }) {}

OutputBeside::~OutputBeside() {
    finish();
}

void OutputBeside::write(To to, const QByteArray& bytes) {
    const std::lock_guard lock(mutex_);
    // A line that does not fit is dropped whole: with 262,000 bytes waiting, 200 more would pass
    // 262,144.
    if (queued_ + static_cast<std::size_t>(bytes.size()) > kMaxQueued) {
        ++dropped_;
        return;
    }
    if (dropped_ > 0) {
        // Where the dropped lines stood, on the stream the log goes to.
        queue_.push_back({To::Err, texts::outputDropped(std::exchange(dropped_, 0)).toUtf8()});
        queued_ += static_cast<std::size_t>(queue_.back().bytes.size());
    }
    queue_.push_back({to, bytes});
    queued_ += static_cast<std::size_t>(bytes.size());
    changed_.notify_all();
}

bool OutputBeside::finish(std::optional<std::chrono::milliseconds> bound) {
    {
        std::unique_lock lock(mutex_);
        // Only the first call queues the last note, so the destructor may call again after a bound
        // ran out.
        if (!finishing_) {
            finishing_ = true;
            if (dropped_ > 0) {
                queue_.push_back(
                    {To::Err, texts::outputDropped(std::exchange(dropped_, 0)).toUtf8()});
                queued_ += static_cast<std::size_t>(queue_.back().bytes.size());
            }
            changed_.notify_all();
        }
        if (bound && !changed_.wait_for(lock, *bound, [this] { return done_; }))
            return false;
    }
    if (writer_.joinable())
        writer_.join();
    return true;
}

void OutputBeside::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        if (queue_.empty()) {
            done_ = true; // finishing, and everything written
            changed_.notify_all();
            return;
        }
        Line line = std::move(queue_.front());
        queue_.pop_front();
        // The lock is open during the write, so a blocked device cannot block write().
        lock.unlock();
        // The status lines are told, not needed: a failed write changes nothing of the job.
        (line.to == To::Out ? out_ : err_)->write(line.bytes);
        lock.lock();
        // Taken off only now: a line still being written counts towards the limit.
        queued_ -= static_cast<std::size_t>(line.bytes.size());
    }
}

} // namespace cli
