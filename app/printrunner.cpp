#include "printrunner.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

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
    shared_->onEvent = std::move(watch.onEvent);
    onExit_ = std::move(watch.onExit);
    thread_ = std::thread([this, &link, shared = shared_, pause = std::move(pause),
                           request = std::move(request), clock = std::move(clock),
                           onFinish = std::move(watch.onFinish)] {
        // Each report is queued for the window's thread, from whichever thread of the job tells
        // it; none is waited for, so the job keeps its pacing whatever the window is doing. The
        // window is woken once for all that come before it takes them. Once exit() has begun,
        // none is queued.
        const auto report = [this, shared](const print::JobEvent& e) {
            const std::lock_guard lock(shared->mutex);
            if (shared->unwatched)
                return;
            shared->told.push_back(e);
            if (shared->told.size() == 1)
                handOnLater(shared);
        };
        const print::JobObserver observer{report, clock};
        const print::PrintOutcome outcome = print::runPrintJob(link, pause, request, {}, observer);
        const auto finish = [this, shared, onFinish, outcome] {
            wait();
            while (handOn(*shared, kStepsPerRun)) {
            }
            onFinish(outcome);
        };
        const std::lock_guard lock(shared->mutex);
        shared->outcome = outcome;
        if (!shared->unwatched)
            QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
    });
}

bool PrintRunner::handOn(Shared& shared, std::size_t most) {
    std::vector<print::JobEvent> run;
    bool left = false;
    {
        const std::lock_guard lock(shared.mutex);
        const std::size_t n = std::min(most, shared.told.size());
        run.assign(std::make_move_iterator(shared.told.begin()),
                   std::make_move_iterator(shared.told.begin() + static_cast<std::ptrdiff_t>(n)));
        shared.told.erase(shared.told.begin(),
                          shared.told.begin() + static_cast<std::ptrdiff_t>(n));
        left = !shared.told.empty();
    }
    for (const print::JobEvent& e : run)
        shared.onEvent(e);
    return left;
}

void PrintRunner::handOnLater(const std::shared_ptr<Shared>& shared) {
    // Posted anew for each run, so the window's event loop repaints, takes input and runs its
    // timers between runs; a job that ends meanwhile hands on what is left before its end.
    QMetaObject::invokeMethod(
        this,
        [this, shared] {
            if (handOn(*shared, kStepsPerRun))
                handOnLater(shared);
        },
        Qt::QueuedConnection);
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
