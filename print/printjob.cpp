#include "printjob.h"

#include "sample/receipt.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace print {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

// Tells the observer, if there is one, each step of the job as an event; without one, the job
// reads no clock and copies no bytes. What the port noted coming in is told at its own time,
// before the first step told after it; from a link that notes in real time, a thread beside the
// job tells it during the pauses, the waits and the drain as well (watch()).
class Steps {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    Steps(const JobObserver& observer, SerialLink& link) : observer_(observer), link_(link) {}
    ~Steps() {
        if (!watcher_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

    // When a step begins, for the length its event tells.
    TimePoint mark() const { return watched() ? now() : TimePoint{}; }

    // The port is open: the job's time begins.
    void opened() {
        if (!watched())
            return;
        origin_ = now();
        JobEvent open(JobEvent::Kind::Open);
        WaitingAtOpen waiting = link_.waitingAtOpen();
        open.bytes = std::move(waiting.bytes);
        open.unlisted = waiting.beyond;
        tell(open, origin_);
        if (link_.notesArrivals() && link_.notesInRealTime()) {
            try {
                watcher_ = std::thread([this] { watch(); });
            } catch (const std::system_error&) {
                // No thread to spare: the bytes are told at the job's next step, as they are
                // from any other link.
                return;
            }
        }
    }
    void refused(const LinkError& error) {
        if (!watched())
            return;
        origin_ = now();
        JobEvent open(JobEvent::Kind::Open);
        open.ok = false;
        open.error = error;
        tell(open);
    }
    // `sent` bytes of `block` went out, from `started`, the last begun at `last`; where that is
    // not all of it, the next one failed.
    void wrote(int part, const std::string& block, std::size_t sent, TimePoint started,
               TimePoint last) {
        if (!watched())
            return;
        JobEvent written(JobEvent::Kind::Block);
        written.part = part;
        written.bytes = block.substr(0, sent);
        // Up to the write of its last byte: nothing that came before can answer the part.
        written.duration = duration_cast<microseconds>(last - started);
        if (sent > 0)
            tell(written, started);
        if (sent == block.size())
            return;
        JobEvent failed(JobEvent::Kind::WriteFailed);
        failed.part = part;
        failed.bytes = std::move(written.bytes);
        failed.ok = false;
        failed.error = link_.lastError();
        tell(failed);
    }
    // Told as the pause begins; what comes from then until the wait after it has ended is told
    // as it comes.
    void pausing(int part, int lines, std::chrono::milliseconds length) {
        if (!watched())
            return;
        JobEvent paused(JobEvent::Kind::Pausing);
        paused.part = part;
        paused.lines = lines;
        paused.duration = length;
        tell(paused);
        watchLive(true);
    }
    // The wait for the reply to `part`, from `started`, ended with `result`.
    void waited(int part, SerialLink::ReadResult result, std::uint8_t reply, TimePoint started) {
        if (!watched())
            return;
        watchLive(false);
        const auto ended = now();
        auto at = ended;
        JobEvent wait(JobEvent::Kind::Wait);
        wait.part = part;
        wait.reply = result;
        wait.duration = duration_cast<microseconds>(ended - started);
        wait.ok = result != SerialLink::ReadResult::Failed;
        if (!wait.ok) {
            wait.error = link_.lastError();
            // Told when the line went, as far as the port can tell: a hang-up in the pause before
            // is found only by the wait after it.
            const TimePoint lost = link_.lineLost();
            if (lost != TimePoint{} && lost <= ended) {
                if (lost >= started) {
                    wait.duration = duration_cast<microseconds>(lost - started);
                    at = lost;
                } else {
                    wait.duration = {};
                    wait.lostBefore = duration_cast<microseconds>(started - lost);
                    at = std::max(lost, lastTold()); // never before a step already told
                }
            }
        }
        if (result == SerialLink::ReadResult::Byte) {
            wait.bytes.assign(1, static_cast<char>(reply));
            // A link that notes nothing had the byte come as it was read.
            const auto came = link_.notesArrivals() ? link_.lastArrival() : ended;
            wait.queued = std::max(duration_cast<microseconds>(ended - came), microseconds{0});
            readUnnoted(wait.bytes);
        }
        tell(wait, at);
    }
    // The wait for the line to take the end of part 4 begins: when, for the length its event
    // tells.
    TimePoint draining() {
        const TimePoint started = mark();
        if (watched())
            watchLive(true);
        return started;
    }
    void drained(bool ok, TimePoint started) {
        if (!watched())
            return;
        watchLive(false);
        JobEvent drain(JobEvent::Kind::Drain);
        drain.part = sample::kPartCount;
        drain.duration = since(started);
        drain.ok = ok;
        if (!ok)
            drain.error = link_.lastError();
        tell(drain);
    }
    // For the log alone: a loopback plug or an echoing terminal has sent part 4 back by now,
    // and a printer may have said more than its replies.
    void readWaiting() {
        if (!watched())
            return;
        JobEvent read(JobEvent::Kind::Read);
        read.part = sample::kPartCount;
        read.bytes = link_.readWaiting();
        const WaitingLeftOut left = link_.waitingLeftOut();
        read.unlisted = left.unnoted;
        read.dropped = left.unqueued;
        readUnnoted(read.bytes);
        if (!read.bytes.empty() || read.dropped > 0)
            tell(read);
    }
    void closed(bool ok, const LinkError& error) {
        if (!watched())
            return;
        JobEvent close(JobEvent::Kind::Close);
        close.ok = ok;
        if (!ok)
            close.error = error;
        tell(close);
    }

  private:
    // How often the watcher looks at the port's notes while the job pauses or waits.
    static constexpr std::chrono::milliseconds kWatchPeriod{20};
    // Bytes past the port's notes, counted, are told together over this long at most.
    static constexpr std::chrono::seconds kCountedSpan{1};

    bool watched() const { return static_cast<bool>(observer_); }
    TimePoint now() const {
        return observer_.clock ? observer_.clock() : std::chrono::steady_clock::now();
    }
    microseconds since(TimePoint t) const { return duration_cast<microseconds>(now() - t); }

    // `event` at `at`: first what came before it, then the event, then what came during it (a
    // block is told at its beginning once it has gone out). Nothing is told before the open: a
    // byte that came between the port's open and the job's first look at the clock comes after
    // it, at 0.
    void tell(JobEvent event, TimePoint at) {
        const std::lock_guard lock(mutex_);
        takeArrivals();
        std::size_t told = 0;
        const bool first = event.kind == JobEvent::Kind::Open;
        for (; !first && told < pending_.size() && pending_[told].at < at; ++told)
            arrived(pending_[told]);
        tellCounted();
        event.at = sinceOrigin(at);
        lastTold_ = std::max(lastTold_, at);
        observer_.onEvent(event);
        for (; told < pending_.size(); ++told)
            arrived(pending_[told]);
        tellCounted();
        pending_.clear();
    }
    void tell(const JobEvent& event) { tell(event, now()); }

    // With `mutex_` held: what the port has noted since it was last asked.
    void takeArrivals() {
        if (link_.notesArrivals()) {
            for (Arrival& a : link_.arrivals())
                pending_.push_back(std::move(a));
        }
    }

    // The job pauses, waits or drains (`live`), or is back to its steps: the watcher tells what
    // comes only in between, so that a block is told before what came during it.
    void watchLive(bool live) {
        if (!watcher_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            live_ = live;
        }
        changed_.notify_all();
    }
    // The watcher: what the port notes while the job is live, told as it comes.
    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!live_) {
                changed_.wait(lock, [this] { return live_ || stopping_; });
                continue;
            }
            takeArrivals();
            for (const Arrival& a : pending_)
                arrived(a);
            pending_.clear();
            changed_.wait_for(lock, kWatchPeriod, [this] { return stopping_ || !live_; });
        }
    }
    TimePoint lastTold() {
        const std::lock_guard lock(mutex_);
        return lastTold_;
    }

    // Bytes read from a link that notes nothing: stamped as they are read.
    void readUnnoted(const std::string& bytes) {
        if (!link_.notesArrivals() && !bytes.empty())
            pending_.push_back({now(), bytes});
    }
    microseconds sinceOrigin(TimePoint t) const {
        // A byte may come between the port's open and the job's first look at the clock.
        return std::max(duration_cast<microseconds>(t - origin_), microseconds{0});
    }
    // With `mutex_` held: an arrival, told; bytes that the port only counted are told together,
    // up to kCountedSpan or the next step.
    void arrived(const Arrival& a) {
        if (a.bytes.empty()) {
            if (!counted_) {
                counted_ = a;
            } else {
                counted_->unnoted += a.unnoted;
                counted_->until = a.until;
            }
            if (counted_->until - counted_->at >= kCountedSpan)
                tellCounted();
            return;
        }
        tellCounted();
        tellArrival(a);
    }
    void tellCounted() {
        if (!counted_)
            return;
        const Arrival a = std::move(*counted_);
        counted_.reset();
        tellArrival(a);
    }
    void tellArrival(const Arrival& a) {
        JobEvent event(JobEvent::Kind::Arrived);
        event.at = sinceOrigin(a.at);
        event.bytes = a.bytes;
        event.unlisted = a.unnoted;
        if (a.until > a.at)
            event.duration = duration_cast<microseconds>(a.until - a.at);
        lastTold_ = std::max(lastTold_, a.at);
        observer_.onEvent(event);
    }

    const JobObserver& observer_;
    SerialLink& link_;
    TimePoint origin_{};
    // Held by whoever tells: the job's thread or the watcher, one at a time.
    std::mutex mutex_;
    std::vector<Arrival> pending_;
    std::optional<Arrival> counted_; // bytes past the notes, counted since it was last told
    TimePoint lastTold_{};
    std::thread watcher_;
    std::condition_variable changed_;
    bool live_ = false;
    bool stopping_ = false;
};

// Writes `block` of `part` byte by byte; false when a byte did not go out.
bool writeBlock(SerialLink& link, Steps& steps, int part, const std::string& block) {
    const auto started = steps.mark();
    auto last = started;
    std::size_t sent = 0;
    for (; sent < block.size(); ++sent) {
        if (sent + 1 == block.size() && sent > 0)
            last = steps.mark();
        if (!link.writeByte(static_cast<std::uint8_t>(block[sent])))
            break;
    }
    steps.wrote(part, block, sent, started, last);
    return sent == block.size();
}

PrintOutcome sendFailed(SerialLink& link, Steps& steps, int part) {
    PrintOutcome outcome{PrintOutcome::Status::SendFailed, part, link.lastError()};
    const bool closed = link.close();
    steps.closed(closed, link.lastError());
    return outcome;
}

} // namespace

PrintOutcome runPrintJob(SerialLink& link, const Pause& pause, const PrintRequest& request,
                         const OnConnected& connected, const JobObserver& observer) {
    link.close();
    link.setPortName(request.portName);

    // A longer part cannot be described by its length byte: send nothing rather than garbage.
    for (int i = 0; i < sample::kPartCount; ++i) {
        if (request.parts[static_cast<std::size_t>(i)].text.size() > kMaxPartBytes)
            return {PrintOutcome::Status::PartTooLong, i + 1, {}};
    }

    Steps steps(observer, link);
    if (!link.open() || !link.isOpen()) {
        const LinkError error = link.lastError();
        steps.refused(error);
        return {PrintOutcome::Status::PortUnavailable, 0, error};
    }
    steps.opened();
    if (connected)
        connected();

    for (int number = 1; number <= sample::kPartCount; ++number) {
        const PrintPart& part = request.parts[static_cast<std::size_t>(number - 1)];
        // The brightness and the start byte go before part 1.
        const std::string block = number == 1
                                      ? encodeHeader(request.brightness) + encodePartBlock(part)
                                      : encodePartBlock(part);
        if (!writeBlock(link, steps, number, block))
            return sendFailed(link, steps, number);
        if (number == sample::kPartCount)
            break; // no pause and no reply after the last part
        const auto length = part.lineCount * kPausePerLine;
        steps.pausing(number, part.lineCount, length);
        pause(length);
        const auto waitStarted = steps.mark();
        std::uint8_t reply = 0;
        const auto result = link.readByte(reply);
        steps.waited(number, result, reply, waitStarted);
        if (result == SerialLink::ReadResult::Failed)
            return sendFailed(link, steps, number);
    }
    // Part 4 gets no reply: only the line tells whether the printer took its end. A printer
    // that hangs up after the last write would otherwise be reported as printed.
    const auto drainStarted = steps.draining();
    const bool drained = link.drain();
    steps.drained(drained, drainStarted);
    if (!drained)
        return sendFailed(link, steps, sample::kPartCount);
    steps.readWaiting();
    if (!link.close()) {
        const LinkError error = link.lastError();
        steps.closed(false, error);
        return {PrintOutcome::Status::SendFailed, sample::kPartCount, error};
    }
    steps.closed(true, {});
    return {};
}

} // namespace print
