#pragma once

#include "print/printjob.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <string>

namespace services {

// What the printer's side of the line did during one job, as data: texts::verdict says it.
struct LinkVerdict {
    enum class Kind {
        Answered,    // a reply after each of parts 1 to 3, and no echo
        NoReply,     // no reply at all
        SomeReplies, // `answered` tells which parts had one
        Echo,        // what came back is what was sent, in order: no printer answers so
        Failed,      // the receipt did not go out: the status says why
    };
    Kind kind = Kind::Failed;
    std::array<bool, 3> answered{}; // parts 1 to 3
};

// The exchange of one job, kept for the operator and the technician: a heading (the port, the
// date and time, the program's version), one line an event with its time since the port
// opened, and the verdict last. The window and the command line make it alike, UTF-8 text.
class ExchangeLog {
  public:
    ExchangeLog() = default; // no job yet
    ExchangeLog(const QString& port, const QDateTime& started);

    // The event's line, kept and returned.
    QString add(const print::JobEvent& event);
    // The job's end, with the status the operator was shown; returns the verdict's line.
    QString finish(const print::PrintOutcome& outcome, const QString& status);

    bool isEmpty() const { return heading_.isEmpty(); }
    bool isFinished() const { return !verdictLine_.isEmpty(); }
    QString heading() const { return heading_; }
    // Sent only: failures are told by the status.
    LinkVerdict verdict() const;
    // The heading, the events so far, and the verdict once there is one; a line break each.
    QString text() const;

  private:
    QString heading_;
    QStringList lines_;
    QString verdictLine_;
    print::PrintOutcome outcome_;
    std::array<bool, 3> answered_{};
    std::string sent_;
    std::string read_;
};

// "+1.155": seconds with milliseconds, as the log's lines begin.
QString logTime(std::chrono::microseconds sinceOpen);

} // namespace services
