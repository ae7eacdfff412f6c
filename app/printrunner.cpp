#include "printrunner.h"

#include "sample/receipt.h"

#include <algorithm>
#include <cstdlib>

namespace gui {

namespace {

// The runners that exist, for exit(). Made once and never destroyed: exit() runs the static
// destructors too, and those made after the handler was registered before it.
struct Runners {
    std::mutex mutex;
    std::vector<PrintRunner*> all;
};

Runners& runners() {
    static Runners* const made = new Runners;
    return *made;
}

void finishJobsAtExit() {
    std::vector<PrintRunner*> all;
    {
        const std::lock_guard lock(runners().mutex);
        all = runners().all;
    }
    for (PrintRunner* runner : all)
        runner->finishAtExit();
}

// One byte on the line at 9600 baud (10 bits); what SerialPort waits for part 4 beyond its
// bytes' time (its drainMargin); the longest a reply is waited for (its inputTimeout).
constexpr std::chrono::duration<double, std::milli> kByteTime{1.042};
constexpr std::chrono::milliseconds kDrainMargin{200};
constexpr std::chrono::milliseconds kReplyWait{1000};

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

PrintRunner::PrintRunner(QObject* parent) : QObject(parent) {
    // Registered once, after what it uses exists.
    static const bool registered = [] {
        runners();
        return std::atexit(finishJobsAtExit) == 0;
    }();
    (void)registered;
    const std::lock_guard lock(runners().mutex);
    runners().all.push_back(this);
}

PrintRunner::~PrintRunner() {
    wait();
    const std::lock_guard lock(runners().mutex);
    std::erase(runners().all, this);
}

void PrintRunner::start(print::SerialLink& link, print::Pause pause, print::PrintRequest request,
                        print::JobClock clock, Watch watch) {
    shared_ = std::make_shared<Shared>();
    onExit_ = std::move(watch.onExit);
    thread_ = std::thread([this, &link, shared = shared_, pause = std::move(pause),
                           request = std::move(request), clock = std::move(clock),
                           onEvent = std::move(watch.onEvent),
                           onFinish = std::move(watch.onFinish)] {
        // Each report is queued to the window's thread; none is waited for, so the job keeps
        // its pacing whatever the window is doing. Once exit() has begun, none is queued.
        const auto report = [this, &shared, &onEvent](const print::JobEvent& e) {
            const std::lock_guard lock(shared->mutex);
            const auto deliver = [onEvent, e] { onEvent(e); };
            if (!shared->unwatched)
                QMetaObject::invokeMethod(this, deliver, Qt::QueuedConnection);
        };
        const print::JobObserver observer{report, clock};
        const print::PrintOutcome outcome = print::runPrintJob(link, pause, request, {}, observer);
        const auto finish = [this, onFinish, outcome] {
            wait();
            onFinish(outcome);
        };
        const std::lock_guard lock(shared->mutex);
        shared->outcome = outcome;
        if (!shared->unwatched)
            QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
    });
}

void PrintRunner::wait() {
    if (thread_.joinable())
        thread_.join();
}

void PrintRunner::finishAtExit() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
        return;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->unwatched = true;
    }
    thread_.join();
    if (onExit_ && shared_->outcome)
        onExit_(*shared_->outcome);
}

} // namespace gui
