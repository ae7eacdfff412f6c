#include "printrunner.h"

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

} // namespace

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
    const auto outcome = shared_->outcome; // the thread is over: nothing changes it now
    if (onExit_ && outcome)
        onExit_(*outcome);
}

} // namespace gui
