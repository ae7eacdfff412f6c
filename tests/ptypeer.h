#pragma once

#include "print/receiptdecoder.h"
#include "print/seriallink.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QMetaType>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The printer's end of a pseudo-terminal: the port under test opens `path()`.
class PtyPeer {
  public:
    // Raw from the start, as a serial line is; or as the system makes a terminal (canonical,
    // echo on), as a port is found that nothing has set.
    enum class Settings { Raw, SystemDefault };

    explicit PtyPeer(Settings settings = Settings::Raw) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        path_ = QString::fromLocal8Bit(::ptsname(master_));
        if (settings == Settings::SystemDefault)
            return;
        const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::close(slave);
    }
    ~PtyPeer() { hangUp(); }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return master_ >= 0 && !path_.isEmpty(); }
    QString path() const { return path_; }
    int fd() const { return master_; }

    void send(const QByteArray& bytes) {
        const ssize_t n = ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size()));
        (void)n;
    }

    // Reads until `count` bytes have come or nothing more comes within `ms`.
    QByteArray receive(qsizetype count, int ms = 2000) {
        QByteArray got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
                break;
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }

    void hangUp() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // Watches for the next open of the line's other end (the port's): made before it, then
    // waited on.
    class OpenWatch {
      public:
        explicit OpenWatch(const QString& path) : fd_(::inotify_init1(IN_CLOEXEC)) {
            if (fd_ >= 0)
                ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
        }
        ~OpenWatch() {
            if (fd_ >= 0)
                ::close(fd_);
        }
        OpenWatch(const OpenWatch&) = delete;
        OpenWatch& operator=(const OpenWatch&) = delete;
        // Until the device has been opened, for at most `ms`; whether it was.
        bool wait(int ms = 10000) const {
            pollfd p{fd_, POLLIN, 0};
            if (fd_ < 0 || ::poll(&p, 1, ms) != 1)
                return false;
            alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
            return ::read(fd_, event, sizeof event) > 0;
        }

      private:
        int fd_;
    };

  private:
    int master_ = -1;
    QString path_;
};

// Answers one byte after each of parts 1 to 3 on the printer's end of a line, like the
// printer, once the part could have crossed a 9600-baud line, and keeps what came; runs beside
// the job. Given a count, it calls `hangUp` once it
// has taken that many bytes, as a printer switched off; given `perByte`, it takes the bytes one
// at a time that far apart, as a slow reader; given `replyAfter`, it answers that much later,
// and notes on its own clock when each byte came and each reply went.
class AnsweringPrinter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit AnsweringPrinter(int fd, qsizetype hangUpAfter = -1, std::function<void()> hangUp = {},
                              std::chrono::milliseconds perByte = {},
                              std::chrono::milliseconds replyAfter = {})
        : fd_(fd), hangUpAfter_(hangUpAfter), hangUp_(std::move(hangUp)), perByte_(perByte),
          replyAfter_(replyAfter), thread_([this] { run(); }) {}
    ~AnsweringPrinter() {
        stop_ = true;
        thread_.join();
    }
    AnsweringPrinter(const AnsweringPrinter&) = delete;
    AnsweringPrinter& operator=(const AnsweringPrinter&) = delete;
    int receipts() const { return receipts_; }
    QByteArray received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    // When the first byte came, and each reply went.
    std::optional<Clock::time_point> firstByte() const {
        const std::lock_guard lock(mutex_);
        return firstByte_;
    }
    std::vector<Clock::time_point> replies() const {
        const std::lock_guard lock(mutex_);
        return replies_;
    }

  private:
    void run() {
        print::ReceiptDecoder decoder;
        while (!stop_) {
            qsizetype want = perByte_.count() > 0 ? 1 : 256;
            if (hangUpAfter_ >= 0) {
                want = std::min(want, hangUpAfter_ - received().size());
                if (want == 0) {
                    hangUp_();
                    return;
                }
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            unsigned char buf[256];
            const ssize_t n = ::read(fd_, buf, static_cast<size_t>(want));
            const auto readAt = Clock::now();
            for (ssize_t i = 0; i < n; ++i) {
                // Each byte a byte's time on the line behind the one before.
                lineFree_ = std::max(lineFree_, readAt) + print::kByteTime;
                {
                    const std::lock_guard lock(mutex_);
                    if (!firstByte_)
                        firstByte_ = Clock::now();
                    received_ += static_cast<char>(buf[i]);
                }
                const auto event = decoder.feed(buf[i]);
                if (event == print::ReceiptDecoder::Event::PartDone) {
                    // The part on the line, then the reply's own byte.
                    std::this_thread::sleep_until(lineFree_ + print::kByteTime);
                    std::this_thread::sleep_for(replyAfter_);
                    const char ack = '\x06';
                    (void)!::write(fd_, &ack, 1);
                    const std::lock_guard lock(mutex_);
                    replies_.push_back(Clock::now());
                } else if (event == print::ReceiptDecoder::Event::ReceiptDone) {
                    ++receipts_;
                }
            }
            std::this_thread::sleep_for(perByte_);
        }
    }
    int fd_;
    qsizetype hangUpAfter_;
    std::function<void()> hangUp_;
    std::chrono::milliseconds perByte_;
    std::chrono::milliseconds replyAfter_;
    Clock::time_point lineFree_{}; // the last byte taken has crossed the line
    std::atomic<bool> stop_{false};
    std::atomic<int> receipts_{0};
    mutable std::mutex mutex_;
    QByteArray received_;
    std::optional<Clock::time_point> firstByte_;
    std::vector<Clock::time_point> replies_;
    std::thread thread_;
};

// Starts socat joining two ends made as its addresses say ("pty,raw,echo=0,link=PATH"), and
// comes back once both stand; what socat said, to tell why where they do not.
inline QByteArray startSocatPair(QProcess& socat, const QString& program, const QString& first,
                                 const QString& second) {
    socat.start(program, {QStringLiteral("-d"), QStringLiteral("-d"), first, second});
    // With -d -d socat says when both ends stand and it begins to pass data.
    QByteArray said;
    QDeadlineTimer deadline(5000);
    while (!said.contains("starting data transfer loop") && !deadline.hasExpired() &&
           socat.state() != QProcess::NotRunning) {
        socat.waitForReadyRead(100);
        said += socat.readAllStandardError();
    }
    return said;
}

// A line that another program made, as one tries a serial program without hardware: socat's
// null-modem pair (the printer's side is its other end, read here), or a Python program's
// pty.openpty() that is the printer itself (tests/pty_printer.py). Both keep open the slave the
// port under test opens, and both answer after parts 1 to 3.
class NullModem {
  public:
    enum class Maker { Socat, Python };

    explicit NullModem(Maker maker) : maker_(maker) {
        const QString program = QStandardPaths::findExecutable(
            maker == Maker::Socat ? QStringLiteral("socat") : QStringLiteral("python3"));
        if (program.isEmpty()) {
            skipReason_ = maker == Maker::Socat ? QStringLiteral("socat is not installed")
                                                : QStringLiteral("python3 is not installed");
            return;
        }
        if (maker == Maker::Socat)
            startSocat(program);
        else
            startPython(program);
    }
    ~NullModem() {
        printer_.reset();
        if (farEnd_ >= 0)
            ::close(farEnd_);
        if (process_.state() == QProcess::NotRunning)
            return;
        if (maker_ == Maker::Python) {
            process_.closeWriteChannel(); // it leaves when its input ends
        } else {
            process_.terminate();
        }
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    NullModem(const NullModem&) = delete;
    NullModem& operator=(const NullModem&) = delete;

    // Why the pair could not be made; empty once it is there.
    QString skipReason() const { return skipReason_; }
    // What the operator types for the port.
    QString port() const { return port_; }
    qint64 makerPid() const { return process_.processId(); }

    // What the printer's side has taken, once `count` bytes have come or 5 s have passed.
    QByteArray received(qsizetype count) {
        QDeadlineTimer deadline(5000);
        if (printer_) {
            while (printer_->received().size() < count && !deadline.hasExpired())
                QThread::msleep(5);
            return printer_->received();
        }
        // The Python printer tells the stream once the receipt is whole.
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               !deadline.hasExpired())
            process_.waitForReadyRead(100);
        return QByteArray::fromHex(process_.readLine().trimmed());
    }

  private:
    void startSocat(const QString& program) {
        const QString ends[] = {dir_.filePath(QStringLiteral("ttyV0")),
                                dir_.filePath(QStringLiteral("ttyV1"))};
        const QByteArray said =
            startSocatPair(process_, program, QStringLiteral("pty,raw,echo=0,link=") + ends[0],
                           QStringLiteral("pty,raw,echo=0,link=") + ends[1]);
        farEnd_ = ::open(QFile::encodeName(ends[1]).constData(), O_RDWR | O_NOCTTY);
        if (farEnd_ < 0) {
            skipReason_ = QStringLiteral("socat made no pair: ") + QString::fromLocal8Bit(said);
            return;
        }
        printer_.emplace(farEnd_);
        port_ = ends[0];
    }

    void startPython(const QString& program) {
        process_.start(program, {QStringLiteral(PTY_PRINTER)});
        QDeadlineTimer deadline(5000);
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning &&
               !deadline.hasExpired())
            process_.waitForReadyRead(100);
        port_ = QString::fromLocal8Bit(process_.readLine().trimmed());
        if (port_.isEmpty())
            skipReason_ = QStringLiteral("python3 made no pseudo-terminal: ") +
                          QString::fromLocal8Bit(process_.readAllStandardError());
    }

    Maker maker_;
    QTemporaryDir dir_;
    QProcess process_;
    QString port_;
    QString skipReason_;
    int farEnd_ = -1;
    std::optional<AnsweringPrinter> printer_;
};
Q_DECLARE_METATYPE(NullModem::Maker)

// The line of a table's current row (addNullModemRows), as `line`; the row is skipped, with
// the reason, where its maker cannot run here.
#define FETCH_NULL_MODEM(line)                                                                     \
    QFETCH(NullModem::Maker, maker);                                                               \
    NullModem line(maker);                                                                         \
    if (!line.skipReason().isEmpty())                                                              \
    QSKIP(qPrintable(line.skipReason()))

// Both makers as the rows of a test's table, column "maker".
inline void addNullModemRows() {
    QTest::addColumn<NullModem::Maker>("maker");
    QTest::newRow("socat null-modem pair") << NullModem::Maker::Socat;
    QTest::newRow("Python pty.openpty() peer") << NullModem::Maker::Python;
}
