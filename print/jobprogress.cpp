/*
 * Lays the job out as a timeline of expected milliseconds, then places each report on it. Between
 * reports, percent() adds the time since the last one, but stops at the limit reach() set.
 */
#include "jobprogress.h"

#include "sample/receipt.h"

#include <algorithm>

namespace print {

JobProgress::JobProgress(const PrintRequest& request) {
    const Ms byteTime = kByteTime;
    Ms at{0};
    for (int i = 0; i < sample::kPartCount; ++i) {
        const auto& part = request.parts[static_cast<std::size_t>(i)];
        // The first part also carries the two header bytes: 10 bytes of text make a block of 12,
        // counted as 14.
        const auto bytes = encodePartBlock(part).size() + (i == 0 ? 2U : 0U);
        at += static_cast<double>(bytes) * byteTime;
        blockEnd_.push_back(at);
        if (i + 1 < sample::kPartCount)
            at += part.lineCount * kPausePerLine + kReplyTimeout;
        else
            at += static_cast<double>(bytes) * byteTime + kDrainMargin;
        waitEnd_.push_back(at);
    }
    total_ = at;
}

void JobProgress::reach(Ms at, Ms upTo, Clock::time_point now) {
    at_ = std::max(at_, at);
    // The position never goes back on a late report, and the limit never lies below it.
    upTo_ = std::max(upTo, at_);
    since_ = now;
}

void JobProgress::add(const JobEvent& e, Clock::time_point now) {
    using Kind = JobEvent::Kind;
    // A default-made object has no timeline to index, and stays at 0.
    if (blockEnd_.empty())
        return;
    const auto part = static_cast<std::size_t>(std::clamp(e.part, 1, sample::kPartCount) - 1);
    switch (e.kind) {
    case Kind::Open:
        started_ = e.ok;
        reach(Ms{0}, blockEnd_[0], now);
        break;
    case Kind::Block:
    case Kind::Pausing: // the wait follows the pause at once: one stretch for the clock
        reach(blockEnd_[part], waitEnd_[part], now);
        break;
    case Kind::Wait:
        // The last part has no next block, so the clock gets no room beyond its own end.
        reach(waitEnd_[part], part + 1 < blockEnd_.size() ? blockEnd_[part + 1] : waitEnd_[part],
              now);
        break;
    case Kind::Drain:
    case Kind::Close:
        reach(total_, total_, now);
        break;
    case Kind::WriteFailed:
    case Kind::Arrived:
    case Kind::Read:
        break;
    }
}

int JobProgress::percent(Clock::time_point now) const {
    if (!started_)
        return 0;
    // With the report at 200 ms and the limit at 500, 400 ms later still gives 500.
    const Ms moved = std::min(at_ + std::chrono::duration_cast<Ms>(now - since_), upTo_);
    if (moved >= total_) // whole, whatever the division below would round 100 to
        return 100;
    // The cast cuts the fraction off, so 99.9 shows as 99.
    return static_cast<int>(std::clamp(100.0 * moved / total_, 0.0, 100.0));
}

} // namespace print
