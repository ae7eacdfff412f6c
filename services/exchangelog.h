#pragma once

#include "linkverdict.h"

#include "print/printjob.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace services {

// The exchange of one job, kept for the operator and the technician: a heading (the port, the
// date and time, the program's version), one line an event with its time since the port
// opened, and the verdict last. The window and the command line make it alike, UTF-8 text.
// The text grows by each event's line: an event costs its own line, whatever came before.
class ExchangeLog {
  public:
    ExchangeLog() = default; // no job yet
    ExchangeLog(const QString& port, const QDateTime& started);

    // The event's line, kept and returned.
    QString add(const print::JobEvent& event);
    // The job's end, with the status the operator was shown; returns the verdict's line.
    QString finish(const print::PrintOutcome& outcome, const QString& status);

    bool isEmpty() const { return heading_.isEmpty(); }
    // Which job's log this is: each log made for a job has a number of its own in the process
    // (0: no job), so a reader that followed one tells another from it grown.
    std::uint64_t job() const { return job_; }
    bool isFinished() const { return !verdictLine_.isEmpty(); }
    QString heading() const { return heading_; }
    QString verdictLine() const { return verdictLine_; } // empty until the job's end
    // What the line did; during a job, as far as it has come. Failed for a receipt that did not
    // go out: the status tells why.
    const LinkVerdict& verdict() const;
    // The job's steps and the bytes that came, with their times (the window draws them).
    const Exchange& exchange() const { return exchange_; }
    // The heading, the events so far, and the verdict once there is one; a line break each.
    // Kept as it grows: only ever appended to during the job.
    QString text() const { return text_; }

  private:
    std::uint64_t job_ = 0;
    QString heading_;
    QString text_;
    QString verdictLine_;
    print::PrintOutcome outcome_;
    Exchange exchange_;
    mutable std::optional<LinkVerdict> verdict_; // judged when asked, anew after each event
};

// "+1.155": seconds with milliseconds, as the log's lines begin.
QString logTime(std::chrono::microseconds sinceOpen);

} // namespace services
