#pragma once

#include "print/printjob.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gui {

// How far a job has come, for the progress bar. Each step weighs the time it may take: its
// bytes at 9600 baud, its pause, its wait for the reply (up to 1 s), and part 4's time on the
// line with the port's margin. Between the job's reports the bar goes on with the clock, up to
// the next step that must be reported, so it moves through a pause and a wait too.
class JobProgress {
  public:
    using Clock = std::chrono::steady_clock;

    JobProgress() = default;
    explicit JobProgress(const print::PrintRequest& request);
    void add(const print::JobEvent& event, Clock::time_point now);
    // From 0 to 100.
    int percent(Clock::time_point now) const;

  private:
    using Ms = std::chrono::duration<double, std::milli>;
    void reach(Ms at, Ms upTo, Clock::time_point now);

    // Where each part's block, pause with its wait, and the end on the line finish.
    std::vector<Ms> blockEnd_;
    std::vector<Ms> waitEnd_;
    Ms total_{1};
    Ms at_{0};   // where the last report put the job
    Ms upTo_{0}; // as far as the clock may take it before the next report
    Clock::time_point since_{};
    bool started_ = false;
};

// One print job beside the window: it runs on a thread of its own with the port, and each step
// is handed to the window's thread as it happens, so the window repaints and answers meanwhile.
//
// Nor does the end of the process cut a job. Qt ends the program with exit(1) the moment its
// X11 connection breaks (the window killed by the desktop or xkill, a logout, a dropped ssh -X,
// the X server gone: both the xcb event loop and Xlib's I/O error handler end so), from the
// window's thread, wherever it stands. exit() runs the handlers registered with atexit()
// before it ends the other threads: there the job is told that nobody takes its reports any
// more, and waited for until it has sent its stream and closed the port; then exit() goes on.
class PrintRunner : public QObject {
    Q_OBJECT
  public:
    struct Watch {
        std::function<void(const print::JobEvent&)> onEvent;      // in the window's thread
        std::function<void(const print::PrintOutcome&)> onFinish; // likewise, the thread joined
        // Where the window's thread ended the process during the job: once the job is over,
        // in the thread that called exit(), with no window to report to any more.
        std::function<void(const print::PrintOutcome&)> onExit;
    };

    explicit PrintRunner(QObject* parent = nullptr);
    // A job still running is waited for: a printer left inside a part would read the next
    // receipt as text.
    ~PrintRunner() override;
    PrintRunner(const PrintRunner&) = delete;
    PrintRunner& operator=(const PrintRunner&) = delete;

    bool running() const { return thread_.joinable(); }
    // `link` must outlive the job; nothing else may use it until onFinish.
    void start(print::SerialLink& link, print::Pause pause, print::PrintRequest request,
               print::JobClock clock, Watch watch);
    // Blocks until the job is over, its last reports dropped.
    void wait();
    // What exit() does for every runner: the job goes on unreported until it is over, and is
    // waited for; then its watch's onExit is told the outcome.
    void finishAtExit();

  private:
    // What the job's thread shares with the window's: whether anyone takes its reports, and
    // how it ended.
    struct Shared {
        std::mutex mutex;
        bool unwatched = false;
        std::optional<print::PrintOutcome> outcome;
    };

    std::thread thread_;
    std::shared_ptr<Shared> shared_;
    std::function<void(const print::PrintOutcome&)> onExit_;
};

} // namespace gui
