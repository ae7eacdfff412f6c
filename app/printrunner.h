#pragma once

#include "print/jobprogress.h"
#include "print/printjob.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace gui {

// One print job beside the window: it runs on a thread of its own with the port, and each step
// is handed to the window's thread as it happens, so the window repaints and answers meanwhile.
// The steps may be told from a thread beside the job's too (bytes that come during a pause), one
// at a time: they are queued in the order told, and the window takes them in that order, as
// many as have come each time it gets to them, in runs short enough to repaint and answer
// between them.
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
    // The most steps the window takes in one run before it repaints and answers.
    static constexpr std::size_t kStepsPerRun = 500;

    // What the job's threads share with the window's: whether anyone takes its reports, the
    // steps told and not yet taken, and how it ended.
    struct Shared {
        std::mutex mutex;
        bool unwatched = false;
        std::deque<print::JobEvent> told;
        std::optional<print::PrintOutcome> outcome;
        std::function<void(const print::JobEvent&)> onEvent; // the window's thread's alone
    };

    // In the window's thread: hands on up to `most` of the steps told, in order; true when
    // some are left.
    static bool handOn(Shared& shared, std::size_t most);
    // The same, once more later for those left.
    void handOnLater(const std::shared_ptr<Shared>& shared);

    std::thread thread_;
    std::shared_ptr<Shared> shared_;
    std::function<void(const print::PrintOutcome&)> onExit_;
};

} // namespace gui
