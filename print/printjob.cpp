#include "printjob.h"

#include "sample/receipt.h"

#include <algorithm>
#include <vector>

namespace print {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

// Tells the observer, if there is one; without, the job reads no clock and copies no bytes.
// What the port noted coming in is told at its own time, before the first step told after it.
class Steps {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    Steps(const JobObserver& observer, SerialLink& link) : observer_(observer), link_(link) {}

    bool watched() const { return static_cast<bool>(observer_); }
    TimePoint now() const {
        return observer_.clock ? observer_.clock() : std::chrono::steady_clock::now();
    }
    microseconds since(TimePoint t) const { return duration_cast<microseconds>(now() - t); }
    void opened() { origin_ = now(); }
    TimePoint origin() const { return origin_; }

    // `event` at `at`: first what came before it, then the event, then what came during it (a
    // block is told at its beginning once it has gone out).
    void tell(JobEvent event, TimePoint at) {
        if (link_.notesArrivals()) {
            for (Arrival& a : link_.arrivals())
                pending_.push_back(std::move(a));
        }
        std::size_t told = 0;
        for (; told < pending_.size() && pending_[told].at < at; ++told)
            arrived(pending_[told]);
        event.at = sinceOrigin(at);
        observer_.onEvent(event);
        for (; told < pending_.size(); ++told)
            arrived(pending_[told]);
        pending_.clear();
    }
    void tell(const JobEvent& event) { tell(event, now()); }

    // Bytes read from a link that notes nothing: stamped as they are read.
    void readUnnoted(const std::string& bytes) {
        if (!link_.notesArrivals() && !bytes.empty())
            pending_.push_back({now(), bytes});
    }

  private:
    microseconds sinceOrigin(TimePoint t) const {
        // A byte may come between the port's open and the job's first look at the clock.
        return std::max(duration_cast<microseconds>(t - origin_), microseconds{0});
    }
    void arrived(const Arrival& a) const {
        JobEvent event(JobEvent::Kind::Arrived);
        event.at = sinceOrigin(a.at);
        event.bytes = a.bytes;
        observer_.onEvent(event);
    }

    const JobObserver& observer_;
    SerialLink& link_;
    TimePoint origin_{};
    std::vector<Arrival> pending_;
};

// Writes `bytes` of `part` and tells the block, or the failure after what did go out.
bool writeBlock(SerialLink& link, Steps& steps, int part, const std::string& bytes) {
    const auto started = steps.watched() ? steps.now() : std::chrono::steady_clock::time_point{};
    auto last = started;
    std::size_t sent = 0;
    for (; sent < bytes.size(); ++sent) {
        if (steps.watched() && sent + 1 == bytes.size() && sent > 0)
            last = steps.now();
        if (!link.writeByte(static_cast<std::uint8_t>(bytes[sent])))
            break;
    }
    if (!steps.watched())
        return sent == bytes.size();
    JobEvent block(JobEvent::Kind::Block);
    block.part = part;
    block.bytes = bytes.substr(0, sent);
    // Up to the write of its last byte: nothing that came before can answer the part.
    block.duration = duration_cast<microseconds>(last - started);
    if (sent > 0)
        steps.tell(block, started);
    if (sent == bytes.size())
        return true;
    JobEvent failed(JobEvent::Kind::WriteFailed);
    failed.part = part;
    failed.bytes = std::move(block.bytes);
    failed.ok = false;
    failed.error = link.lastError();
    steps.tell(failed);
    return false;
}

void tellClose(Steps& steps, bool ok, const LinkError& error) {
    if (!steps.watched())
        return;
    JobEvent closed(JobEvent::Kind::Close);
    closed.ok = ok;
    if (!ok)
        closed.error = error;
    steps.tell(closed);
}

PrintOutcome sendFailed(SerialLink& link, Steps& steps, int part) {
    PrintOutcome outcome{PrintOutcome::Status::SendFailed, part, link.lastError()};
    const bool closed = link.close();
    tellClose(steps, closed, link.lastError());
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
        PrintOutcome refused{PrintOutcome::Status::PortUnavailable, 0, link.lastError()};
        if (steps.watched()) {
            steps.opened();
            JobEvent open(JobEvent::Kind::Open);
            open.ok = false;
            open.error = refused.error;
            steps.tell(open);
        }
        return refused;
    }
    if (steps.watched()) {
        steps.opened();
        steps.tell(JobEvent(JobEvent::Kind::Open), steps.origin());
    }
    if (connected)
        connected();

    for (int i = 0; i < sample::kPartCount; ++i) {
        const auto& part = request.parts[static_cast<std::size_t>(i)];
        const std::string block = i == 0 ? encodeHeader(request.brightness) + encodePartBlock(part)
                                         : encodePartBlock(part);
        if (!writeBlock(link, steps, i + 1, block))
            return sendFailed(link, steps, i + 1);
        if (i == sample::kPartCount - 1)
            break; // no pause and no reply after the last part
        const auto length = part.lineCount * kPausePerLine;
        if (steps.watched()) {
            JobEvent paused(JobEvent::Kind::Pausing);
            paused.part = i + 1;
            paused.lines = part.lineCount;
            paused.duration = length;
            steps.tell(paused);
        }
        pause(length);
        const auto waitStarted =
            steps.watched() ? steps.now() : std::chrono::steady_clock::time_point{};
        std::uint8_t reply = 0;
        const auto result = link.readByte(reply);
        if (steps.watched()) {
            const auto waitEnded = steps.now();
            JobEvent waited(JobEvent::Kind::Wait);
            waited.part = i + 1;
            waited.reply = result;
            waited.duration = duration_cast<microseconds>(waitEnded - waitStarted);
            waited.ok = result != SerialLink::ReadResult::Failed;
            if (!waited.ok)
                waited.error = link.lastError();
            if (result == SerialLink::ReadResult::Byte) {
                waited.bytes.assign(1, static_cast<char>(reply));
                // A link that notes nothing had the byte come as it was read.
                const auto came = link.notesArrivals() ? link.lastArrival() : waitEnded;
                waited.queued =
                    std::max(duration_cast<microseconds>(waitEnded - came), microseconds{0});
                steps.readUnnoted(waited.bytes);
            }
            steps.tell(waited, waitEnded);
        }
        if (result == SerialLink::ReadResult::Failed)
            return sendFailed(link, steps, i + 1);
    }
    // Part 4 gets no reply: only the line tells whether the printer took its end. A printer
    // that hangs up after the last write would otherwise be reported as printed.
    const auto drainStarted =
        steps.watched() ? steps.now() : std::chrono::steady_clock::time_point{};
    const bool drained = link.drain();
    if (steps.watched()) {
        JobEvent drain(JobEvent::Kind::Drain);
        drain.part = sample::kPartCount;
        drain.duration = steps.since(drainStarted);
        drain.ok = drained;
        if (!drained)
            drain.error = link.lastError();
        steps.tell(drain);
    }
    if (!drained)
        return sendFailed(link, steps, 4);
    if (steps.watched()) {
        // For the log alone: a loopback plug or an echoing terminal has sent part 4 back by
        // now, and a printer may have said more than its replies.
        JobEvent read(JobEvent::Kind::Read);
        read.part = sample::kPartCount;
        read.bytes = link.readWaiting();
        steps.readUnnoted(read.bytes);
        if (!read.bytes.empty())
            steps.tell(read);
    }
    if (!link.close()) {
        const LinkError error = link.lastError();
        tellClose(steps, false, error);
        return {PrintOutcome::Status::SendFailed, 4, error};
    }
    tellClose(steps, true, {});
    return {};
}

} // namespace print
