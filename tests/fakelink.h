#pragma once

#include "print/printjob.h"
#include "print/seriallink.h"

#include <QByteArray>
#include <QStringList>

// A serial link that records what the job does to it. Consecutive writes are merged into one
// "write" entry holding the bytes in hexadecimal; the pause the job is given is logged too.
// It keeps a clock of its own for the job's observer, moved only by the pauses and the waits.
class FakeLink final : public print::SerialLink {
  public:
    using Clock = std::chrono::steady_clock;

    bool opens = true;
    print::LinkError error = gone(); // what a failure reports
    int failWriteAfter = -1;         // bytes accepted before every write fails; -1: never
    bool readFails = false;
    bool drainFails = false;                 // the line lost after the last byte
    QList<bool> answers{true, true, true};   // each wait in turn: 06 or no reply; then none
    bool echoes = false;                     // the line gives back what was written, in order
    QByteArray waiting;                      // what is there to read after the last block
    std::chrono::milliseconds replyAfter{2}; // how long an answered wait takes
    Clock::time_point now{};
    QStringList log;
    QByteArray written;

    print::Pause pause() {
        return [this](std::chrono::milliseconds ms) {
            add(QStringLiteral("pause %1").arg(ms.count()));
            now += ms;
        };
    }
    print::JobClock clock() {
        return [this] { return now; };
    }

    void setPortName(const std::string& name) override {
        add(QStringLiteral("name ") + QString::fromStdString(name));
    }
    bool open() override {
        add(QStringLiteral("open"));
        open_ = opens;
        return opens;
    }
    bool isOpen() const override { return open_; }
    bool writeByte(std::uint8_t byte) override {
        if (failWriteAfter >= 0 && written.size() >= failWriteAfter) {
            add(QStringLiteral("write failed"));
            return false;
        }
        written += static_cast<char>(byte);
        const QString hex = QString::fromLatin1(QByteArray(1, static_cast<char>(byte)).toHex());
        if (!log.isEmpty() && log.last().startsWith(QLatin1String("write ")) &&
            !log.last().endsWith(QLatin1String("failed")))
            log.last() += hex;
        else
            add(QStringLiteral("write ") + hex);
        return true;
    }
    ReadResult readByte(std::uint8_t& byte) override {
        add(QStringLiteral("read"));
        const qsizetype wait = waits_++;
        if (readFails) {
            now += std::chrono::milliseconds(300);
            return ReadResult::Failed;
        }
        const bool echoed = echoes && echoed_ < written.size();
        if (!echoed && !(!echoes && wait < answers.size() && answers[wait])) {
            now += std::chrono::milliseconds(1000);
            return ReadResult::TimedOut;
        }
        now += replyAfter;
        byte = echoed ? static_cast<std::uint8_t>(written[echoed_++]) : 0x06;
        return ReadResult::Byte;
    }
    std::string readWaiting() override {
        add(QStringLiteral("read waiting"));
        if (echoes) {
            const QByteArray rest = written.mid(echoed_);
            echoed_ = written.size();
            return rest.toStdString();
        }
        return waiting.toStdString();
    }
    bool drain() override {
        add(QStringLiteral("drain"));
        return !drainFails;
    }
    bool close() override {
        add(QStringLiteral("close"));
        open_ = false;
        return true;
    }
    print::LinkError lastError() const override { return error; }

    static print::LinkError gone() {
        print::LinkError e;
        e.kind = print::LinkError::Kind::Gone;
        e.code = 5;
        e.path = "/dev/ttyS0";
        return e;
    }

  private:
    void add(const QString& entry) { log << entry; }
    bool open_ = false;
    qsizetype waits_ = 0;
    qsizetype echoed_ = 0;
};
