#pragma once

#include "printjob.h"

#include <chrono>
#include <vector>

namespace print {

// How far a job has come, for a progress bar. Each step weighs the time it may take: its bytes
// on the line (kByteTime), its pause (kPausePerLine), its wait for the reply (up to
// kReplyTimeout), and part 4's time on the line with the port's margin (kDrainMargin). Between
// the job's reports the bar goes on with the clock, up to the next step that must be reported,
// so it moves through a pause and a wait too.
class JobProgress {
  public:
    using Clock = std::chrono::steady_clock;

    JobProgress() = default;
    explicit JobProgress(const PrintRequest& request);
    void add(const JobEvent& event, Clock::time_point now);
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

} // namespace print
