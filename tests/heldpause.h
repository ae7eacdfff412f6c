#pragma once

#include "print/printjob.h"

#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

// Holds the job in the pause after part `part` until the test lets it go, so that the test
// looks at the window while the job runs; the other pauses take no time. Lets go when it goes
// out of scope, and outlives the job it is given to.
class HeldPause {
  public:
    explicit HeldPause(int part = 1) : state_(std::make_shared<State>()) { state_->part = part; }
    ~HeldPause() { letGo(); }
    HeldPause(const HeldPause&) = delete;
    HeldPause& operator=(const HeldPause&) = delete;

    print::Pause pause() const {
        return [state = state_](std::chrono::milliseconds) {
            if (++state->pauses != state->part)
                return;
            state->held.release();
            state->go.tryAcquire(1, 10000); // bounded: a job held in the window's thread fails
        };
    }
    [[nodiscard]] bool reached() { return state_->held.tryAcquire(1, 10000); }
    void letGo() {
        if (!std::exchange(letGo_, true))
            state_->go.release();
    }

  private:
    struct State {
        int part = 1;
        std::atomic<int> pauses{0};
        QSemaphore held;
        QSemaphore go;
    };
    std::shared_ptr<State> state_;
    bool letGo_ = false;
};
