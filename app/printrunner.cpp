#include "printrunner.h"

#include "sample/receipt.h"

namespace gui {

namespace {

// One byte on the line at 9600 baud (10 bits); what SerialPort waits for part 4 beyond its
// bytes' time (its drainMargin); the longest a reply is waited for (its inputTimeout).
constexpr std::chrono::duration<double, std::milli> kByteTime{1.042};
constexpr std::chrono::milliseconds kDrainMargin{200};
constexpr std::chrono::milliseconds kReplyWait = print::kReplyTimeout;

} // namespace

JobProgress::JobProgress(const print::PrintRequest& request) {
    Ms at{0};
    for (int i = 0; i < sample::kPartCount; ++i) {
        const auto& part = request.parts[static_cast<std::size_t>(i)];
        const auto bytes = print::encodePartBlock(part).size() + (i == 0 ? 2U : 0U);
        at += static_cast<double>(bytes) * kByteTime;
        blockEnd_.push_back(at);
        if (i + 1 < sample::kPartCount)
            at += part.lineCount * print::kPausePerLine + kReplyWait;
        else
            at += static_cast<double>(bytes) * kByteTime + kDrainMargin;
        waitEnd_.push_back(at);
    }
    total_ = at;
}

void JobProgress::reach(Ms at, Ms upTo, Clock::time_point now) {
    at_ = std::max(at_, at);
    upTo_ = std::max(upTo, at_);
    since_ = now;
}

void JobProgress::add(const print::JobEvent& e, Clock::time_point now) {
    using Kind = print::JobEvent::Kind;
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
    const Ms moved = std::min(at_ + std::chrono::duration_cast<Ms>(now - since_), upTo_);
    return static_cast<int>(std::clamp(100.0 * moved / total_, 0.0, 100.0));
}

void PrintRunner::start(print::SerialLink& link, print::Pause pause, print::PrintRequest request,
                        print::JobClock clock, Watch watch) {
    thread_ = std::thread([this, &link, pause = std::move(pause), request = std::move(request),
                           clock = std::move(clock), watch = std::move(watch)] {
        // Each report is queued to the window's thread; none is waited for, so the job keeps
        // its pacing whatever the window is doing.
        const print::JobObserver observer{
            [this, &watch](const print::JobEvent& e) {
                QMetaObject::invokeMethod(
                    this, [onEvent = watch.onEvent, e] { onEvent(e); }, Qt::QueuedConnection);
            },
            clock};
        const print::PrintOutcome outcome = print::runPrintJob(link, pause, request, {}, observer);
        QMetaObject::invokeMethod(
            this,
            [this, onFinish = watch.onFinish, outcome] {
                wait();
                onFinish(outcome);
            },
            Qt::QueuedConnection);
    });
}

void PrintRunner::wait() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace gui
