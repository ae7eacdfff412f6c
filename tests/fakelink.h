#pragma once

#include "print/printjob.h"
#include "print/seriallink.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

// A serial link that records what the job does to it. Consecutive writes are merged into one
// "write" entry holding the bytes in hexadecimal; the pause the job is given is logged too.
// It keeps a clock of its own for the job's observer, moved only by the pauses and the waits,
// and notes on it when each byte comes in, as the real port does. Its line takes a byte each
// print::kByteTime: a reply comes no sooner than the far end can have had its part.
class FakeLink final : public print::SerialLink {
  public:
    using Clock = std::chrono::steady_clock;

    bool opens = true;
    print::LinkError error = gone(); // what a failure reports
    int failWriteAfter = -1;         // bytes accepted before every write fails; -1: never
    bool readFails = false;
    bool drainFails = false; // the line lost after the last byte
    // Each wait in turn: a reply 06 `replyAfter` into it (or after the part's last byte has
    // crossed the line, where that is later), or none; then none. A reply due 1 s or more into
    // its wait comes after the wait has given up, and a later wait takes it.
    QList<bool> answers{true, true, true};
    std::chrono::milliseconds replyAfter{2};
    // The port's own second of a wait begins so long after the job's clock read its start (the
    // real port reads the time again): the wait takes a byte up to that much past the second.
    std::chrono::microseconds waitStartsLate{0};
    bool echoes = false; // every byte written comes back as it goes out, and no reply
    // What each byte written sends back as it goes out, by its index (a terminal line's echo);
    // with it, no reply either.
    QList<QByteArray> echoOf;
    QByteArray waiting;                      // comes in as the line takes the end of part 4
    std::chrono::milliseconds drainTakes{0}; // as a pseudo-terminal's 0.3 s for part 4
    // Bytes that come in at their time since the open (ms, to the microsecond), whatever the
    // job does then.
    QList<std::pair<double, QByteArray>> arrive;
    QStringList log;
    QByteArray written;

    print::Pause pause() {
        return [this](std::chrono::milliseconds ms) {
            add(QStringLiteral("pause %1").arg(ms.count()));
            move(ms);
        };
    }
    // Safe to read from any thread: the window's progress bar reads it beside the job.
    print::JobClock clock() {
        return [this] { return time(); };
    }
    Clock::time_point time() const { return Clock::time_point(std::chrono::microseconds(now_)); }

    void setPortName(const std::string& name) override {
        add(QStringLiteral("name ") + QString::fromStdString(name));
    }
    bool open() override {
        add(QStringLiteral("open"));
        open_ = opens;
        if (opens) {
            incoming_.clear();
            taken_ = noted_ = 0;
            waits_ = 0;
            lineFree_ = now_;
            for (const auto& [ms, bytes] : arrive)
                comeIn(time() + std::chrono::microseconds(std::llround(ms * 1000)), bytes);
        }
        return opens;
    }
    bool isOpen() const override { return open_; }
    bool writeByte(std::uint8_t byte) override {
        if (failWriteAfter >= 0 && written.size() >= failWriteAfter) {
            add(QStringLiteral("write failed"));
            return false;
        }
        const qsizetype index = written.size();
        written += static_cast<char>(byte);
        lineFree_ = std::max<long long>(lineFree_, now_) + print::kByteTime.count();
        const QString hex = QString::fromLatin1(QByteArray(1, static_cast<char>(byte)).toHex());
        if (!log.isEmpty() && log.last().startsWith(QLatin1String("write ")) &&
            !log.last().endsWith(QLatin1String("failed")))
            log.last() += hex;
        else
            add(QStringLiteral("write ") + hex);
        if (echoes)
            comeIn(time(), QByteArray(1, static_cast<char>(byte)));
        if (index < echoOf.size())
            comeIn(time(), echoOf[index]);
        return true;
    }
    ReadResult readByte(std::uint8_t& byte) override {
        add(QStringLiteral("read"));
        const qsizetype wait = waits_++;
        if (readFails) {
            move(std::chrono::milliseconds(300));
            return ReadResult::Failed;
        }
        if (!echoes && echoOf.isEmpty() && wait < answers.size() && answers[wait]) {
            const auto crossed = Clock::time_point(std::chrono::microseconds(lineFree_));
            comeIn(std::max(time(), crossed) + replyAfter, QByteArray("\x06", 1));
        }
        const auto deadline = time() + waitStartsLate + std::chrono::milliseconds(1000);
        if (taken_ >= incoming_.size() || incoming_[taken_].first > deadline) {
            move(waitStartsLate + std::chrono::milliseconds(1000));
            return ReadResult::TimedOut;
        }
        const auto& [at, came] = incoming_[taken_++];
        if (at > time())
            now_ = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch())
                       .count();
        byte = came;
        lastArrival_ = at;
        return ReadResult::Byte;
    }
    std::string readWaiting() override {
        add(QStringLiteral("read waiting"));
        std::string rest;
        for (; taken_ < incoming_.size() && incoming_[taken_].first <= time(); ++taken_)
            rest += static_cast<char>(incoming_[taken_].second);
        return rest;
    }
    bool drain() override {
        add(QStringLiteral("drain"));
        move(drainTakes);
        comeIn(time(), waiting);
        return !drainFails;
    }
    bool close() override {
        add(QStringLiteral("close"));
        open_ = false;
        return true;
    }
    print::LinkError lastError() const override { return error; }
    bool notesArrivals() const override { return true; }
    std::vector<print::Arrival> arrivals() override {
        std::vector<print::Arrival> came;
        for (; noted_ < incoming_.size() && incoming_[noted_].first <= time(); ++noted_) {
            const auto& [at, byte] = incoming_[noted_];
            if (came.empty() || came.back().at != at)
                came.push_back({at, {}});
            came.back().bytes += static_cast<char>(byte);
        }
        return came;
    }
    Clock::time_point lastArrival() const override { return lastArrival_; }

    static print::LinkError gone() {
        print::LinkError e;
        e.kind = print::LinkError::Kind::Gone;
        e.code = 5;
        e.path = "/dev/ttyS0";
        return e;
    }

  private:
    void add(const QString& entry) { log << entry; }
    void move(std::chrono::microseconds by) { now_ += by.count(); }
    // Kept in time order; bytes of one time in the order they came.
    void comeIn(Clock::time_point at, const QByteArray& bytes) {
        auto where = std::upper_bound(
            incoming_.begin() + static_cast<std::ptrdiff_t>(std::max(taken_, noted_)),
            incoming_.end(), at, [](Clock::time_point t, const auto& in) { return t < in.first; });
        for (const char c : bytes)
            where = std::next(incoming_.insert(where, {at, static_cast<std::uint8_t>(c)}));
    }

    std::atomic<long long> now_{0}; // microseconds
    long long lineFree_ = 0;        // the line has sent all that was written (microseconds)
    bool open_ = false;
    qsizetype waits_ = 0;
    std::vector<std::pair<Clock::time_point, std::uint8_t>> incoming_;
    std::size_t taken_ = 0; // read by the job
    std::size_t noted_ = 0; // told as arrivals
    Clock::time_point lastArrival_{};
};
