#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

class QIODevice;

namespace cli {

// What the command says while a receipt goes out (the status lines on standard output, the
// live exchange log on standard error), written by a thread of its own, so that a reader that
// stops reading (a full pipe, `| sleep 60`) never holds the sending. The sending only queues
// the lines; past kMaxQueued bytes waiting, lines are dropped and counted, and the count is
// said in their place once the writer has room again. Lines may be queued from any thread, one
// at a time or at once.
class OutputBeside {
  public:
    enum class To { Out, Err };
    // More than the lines of a long job with a chatty line: a full pipe is not drained by
    // holding the whole job in memory either.
    static constexpr std::size_t kMaxQueued = std::size_t{256} * 1024;

    // Started with the signals the sending holds already held, so that the writer holds them
    // too: a signal is never taken by it in the middle of the receipt.
    OutputBeside(QIODevice* out, QIODevice* err);
    ~OutputBeside();
    OutputBeside(const OutputBeside&) = delete;
    OutputBeside& operator=(const OutputBeside&) = delete;

    void write(To to, const QByteArray& bytes);
    // Waits until everything queued is written, then stops the writer: after the sending, so a
    // reader that never reads holds only a command whose receipt is out, and its signals are
    // its own again by then. The devices are the caller's again afterwards. With a `bound`,
    // false where the writer was still held by its reader when it ran out: the writer goes on,
    // and the caller is to end the program (a signal came during the sending and ends it now).
    bool finish(std::optional<std::chrono::milliseconds> bound = std::nullopt);

  private:
    struct Line {
        To to;
        QByteArray bytes;
    };
    void run();

    QIODevice* out_;
    QIODevice* err_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Line> queue_;
    std::size_t queued_ = 0;  // bytes in queue_
    std::size_t dropped_ = 0; // lines not queued since the last note
    bool finishing_ = false;
    bool done_ = false; // the writer has written everything and stopped
    std::thread writer_;
};

} // namespace cli
