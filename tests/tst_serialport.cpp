#include "asnobody.h"
#include "defaultjob.h"
#include "filehelpers.h"
#include "obstacles.h"
#include "ptypeer.h"

#include "print/bytestream.h"
#include "print/linewatch.h"
#include "print/printjob.h"
#include "print/receiptdecoder.h"
#include "print/serialport.h"
#include "print/serialport_unix_p.h"
#include "sample/receipt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <grp.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using print::SerialLink;
using print::SerialPort;
using Kind = print::LinkError::Kind;
Q_DECLARE_METATYPE(Kind)

namespace {

std::string name(const QString& path) {
    return path.toStdString();
}

print::PrintRequest defaultRequest(const QString& port) {
    return {port.toStdString(), 4, defaultPrintParts()};
}

// The job's pauses, for a peer that takes the bytes as fast as they come.
constexpr auto noPause = [](std::chrono::milliseconds) {};

using Clock = std::chrono::steady_clock;
using Event = print::JobEvent::Kind;

// A job's events as the observer had them, with the time each was told, from whichever thread
// told it; it notes whether two calls ever overlapped, and wakes whoever waits for an event.
class Told {
  public:
    print::JobObserver observer() {
        return {[this](const print::JobEvent& e) { add(e); }, [this] { return now(); }};
    }
    // The job's clock, which begins at its first look (the open).
    Clock::time_point now() {
        const auto t = Clock::now();
        const std::lock_guard lock(mutex_);
        if (!origin_)
            origin_ = t;
        return t;
    }
    Clock::time_point origin() const {
        const std::lock_guard lock(mutex_);
        return origin_.value_or(Clock::time_point{});
    }
    // Until an event that `wanted` accepts has been told, for at most `ms`: when it was.
    template <typename Wanted> std::optional<Clock::time_point> waitFor(Wanted wanted, int ms) {
        std::unique_lock lock(mutex_);
        std::optional<Clock::time_point> when;
        toldOne_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (std::size_t i = 0; i < events_.size(); ++i) {
                if (wanted(events_[i]))
                    when = times_[i];
            }
            return when.has_value();
        });
        return when;
    }
    // Until `done` holds for the events told so far, for at most `ms`: whether it did.
    template <typename Done> bool waitUntil(Done done, int ms) {
        std::unique_lock lock(mutex_);
        return toldOne_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return done(events_); });
    }
    std::vector<print::JobEvent> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    bool overlapped() const { return overlapped_; }

  private:
    void add(const print::JobEvent& e) {
        if (++inside_ > 1)
            overlapped_ = true;
        const auto t = Clock::now();
        {
            const std::lock_guard lock(mutex_);
            events_.push_back(e);
            times_.push_back(t);
        }
        toldOne_.notify_all();
        --inside_;
    }
    mutable std::mutex mutex_;
    std::condition_variable toldOne_;
    std::optional<Clock::time_point> origin_;
    std::vector<print::JobEvent> events_;
    std::vector<Clock::time_point> times_;
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
};

// Every byte the events say came in, in order: what waited at the open, then each arrival.
std::string cameIn(const std::vector<print::JobEvent>& events) {
    std::string bytes;
    for (const auto& e : events) {
        if (e.kind == Event::Open || e.kind == Event::Arrived)
            bytes += e.bytes;
    }
    return bytes;
}

// Writes all of `bytes` into the line from its far end, however long the line takes them.
void sendAll(int fd, const QByteArray& bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent));
        if (n <= 0 && errno != EINTR)
            return;
        sent += std::max<ssize_t>(n, 0);
    }
}

// A job to a printer that sends 06 the moment the port opens (its line risen, the byte on it a
// byte's time later), on a line that nothing has set: what the printer received and what the
// job told. Empty where the line could not be made or the job did not go through.
struct GreetedJob {
    QByteArray received;
    std::vector<print::JobEvent> events;
};
std::optional<GreetedJob> greetedJob() {
    PtyPeer line(PtyPeer::Settings::SystemDefault);
    termios settings{};
    const int slave = ::open(line.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    const bool echoing = ::tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO);
    ::close(slave);
    if (!line.ok() || !echoing)
        return {};
    std::atomic<bool> greeted{false};
    const PtyPeer::OpenWatch opening(line.path());
    std::thread printer([&] {
        if (opening.wait()) {
            std::this_thread::sleep_for(print::kByteTime);
            line.send("\x06");
            greeted = true;
        }
    });
    SerialPort port;
    port.inputTimeout = std::chrono::milliseconds(10); // no replies
    Told told;
    const auto outcome = print::runPrintJob(
        port, noPause, {line.path().toStdString(), 4, defaultPrintParts()}, {}, told.observer());
    printer.join();
    if (!greeted || outcome.status != print::PrintOutcome::Status::Sent)
        return {};
    const auto size = qsizetype(print::encodeJob(4, defaultPrintParts()).size());
    return GreetedJob{line.receive(size + 2, 300), told.events()};
}

// The port probe (tests/port_probe.cpp) holding a port until it is let go.
class Holder {
  public:
    explicit Holder(const QString& port, const QStringList& runAs = {},
                    const QString& probe = QStringLiteral(PORT_PROBE)) {
        QStringList command = runAs;
        command << probe << QStringLiteral("--hold") << port;
        const QString program = command.takeFirst();
        process_.start(program, command);
        process_.waitForStarted(5000);
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               timer.elapsed() < 5000)
            process_.waitForReadyRead(100);
        ok_ = process_.readLine().trimmed() == "open";
    }
    ~Holder() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool ok() const { return ok_; }
    long pid() const { return static_cast<long>(process_.processId()); }
    // Ended by SIGKILL, as a job killed in its middle: nothing of its own is undone.
    bool kill() {
        process_.kill();
        return process_.waitForFinished(5000);
    }

  private:
    QProcess process_;
    bool ok_ = false;
};

// A child process that opens the port as another program would and keeps it open until let go:
// one pipe tells the test that it has the port, the other tells the child when to leave.
// `opens` runs in the child between fork and exit, so it makes only calls that are safe there;
// it returns the descriptor, or -1.
class OpenInAChild {
  public:
    template <typename Opens> explicit OpenInAChild(Opens opens) {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready_[0]);
            ::close(release_[1]); // or the read below never sees the test let go
            const char ok = opens() >= 0 ? 'y' : 'n';
            (void)!::write(ready_[1], &ok, 1);
            char none = 0;
            (void)!::read(release_[0], &none, 1); // until the test lets go
            ::_exit(0);
        }
        ::close(ready_[1]);
        ::close(release_[0]);
        char ok = 0;
        pollfd p{ready_[0], POLLIN, 0};
        open_ = pid_ > 0 && ::poll(&p, 1, 5000) == 1 && ::read(ready_[0], &ok, 1) == 1 && ok == 'y';
    }
    ~OpenInAChild() {
        ::close(release_[1]); // the child closes the port and leaves
        ::close(ready_[0]);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    OpenInAChild(const OpenInAChild&) = delete;
    OpenInAChild& operator=(const OpenInAChild&) = delete;

    // Whether the child has the port open.
    bool ok() const { return open_; }
    long pid() const { return long{pid_}; }

  private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool open_ = false;
};

// Whether process `pid` has the device open.
bool holds(qint64 pid, dev_t rdev) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System)) {
        struct stat st = {};
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 &&
            S_ISCHR(st.st_mode) && st.st_rdev == rdev)
            return true;
    }
    return false;
}

// The group a serial port belongs to on this system.
QString serialGroup() {
    for (const char* name : {"dialout", "uucp"}) {
        if (::getgrnam(name))
            return QString::fromLatin1(name);
    }
    return {};
}

// The port, writing each byte at about the line's own speed (9600 baud: a byte a millisecond),
// as a real line takes them; a pseudo-terminal takes a block at once.
class PacedPort final : public print::SerialLink {
  public:
    void setPortName(const std::string& name) override { port.setPortName(name); }
    bool open() override { return port.open(); }
    bool isOpen() const override { return port.isOpen(); }
    bool writeByte(std::uint8_t byte) override {
        const bool written = port.writeByte(byte);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return written;
    }
    ReadResult readByte(std::uint8_t& byte) override { return port.readByte(byte); }
    bool drain() override { return port.drain(); }
    std::string readWaiting() override { return port.readWaiting(); }
    bool notesArrivals() const override { return port.notesArrivals(); }
    std::vector<print::Arrival> arrivals() override { return port.arrivals(); }
    bool notesInRealTime() const override { return port.notesInRealTime(); }
    std::chrono::steady_clock::time_point lastArrival() const override {
        return port.lastArrival();
    }
    std::chrono::steady_clock::time_point lineLost() const override { return port.lineLost(); }
    print::WaitingAtOpen waitingAtOpen() const override { return port.waitingAtOpen(); }
    print::WaitingLeftOut waitingLeftOut() const override { return port.waitingLeftOut(); }
    bool close() override { return port.close(); }
    print::LinkError lastError() const override { return port.lastError(); }

    SerialPort port;
};

// The printer's end of a line answering each of parts 1 to 3 on its own clock: `after` that
// part, the printer reading on meanwhile; or, given `intoNext`, the moment that many bytes of
// the next part have come. It notes when each reply went.
class TimedPeer {
  public:
    using Clock = std::chrono::steady_clock;
    TimedPeer(int fd, std::chrono::milliseconds after, int intoNext)
        : fd_(fd), after_(after), intoNext_(intoNext), thread_([this] { run(); }) {}
    ~TimedPeer() {
        stop_ = true;
        thread_.join();
    }
    TimedPeer(const TimedPeer&) = delete;
    TimedPeer& operator=(const TimedPeer&) = delete;
    std::vector<Clock::time_point> replies() const {
        const std::lock_guard lock(mutex_);
        return replies_;
    }

  private:
    void reply() {
        const char ack = '\x06';
        const auto now = Clock::now(); // before the write: the port may see it at once
        (void)!::write(fd_, &ack, 1);
        const std::lock_guard lock(mutex_);
        replies_.push_back(now);
    }
    void run() {
        print::ReceiptDecoder decoder;
        std::vector<Clock::time_point> due;
        int counting = -1; // bytes of the next part so far, once a part is done
        while (!stop_) {
            auto wait = std::chrono::milliseconds(20);
            if (!due.empty())
                wait = std::min(
                    wait, std::chrono::ceil<std::chrono::milliseconds>(due.front() - Clock::now()));
            pollfd p{fd_, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
            while (!due.empty() && due.front() <= Clock::now()) {
                reply();
                due.erase(due.begin());
            }
            if (n <= 0 || !(p.revents & POLLIN))
                continue;
            unsigned char buf[256];
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            for (ssize_t i = 0; i < got; ++i) {
                if (counting >= 0) {
                    ++counting;
                    if (counting == intoNext_) {
                        reply();
                        counting = -1;
                    }
                }
                if (decoder.feed(buf[i]) != print::ReceiptDecoder::Event::PartDone ||
                    decoder.partsDone() > 3)
                    continue;
                if (intoNext_ > 0)
                    counting = 0;
                else
                    due.push_back(Clock::now() + after_);
            }
        }
    }
    int fd_;
    std::chrono::milliseconds after_;
    int intoNext_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> replies_;
    std::thread thread_;
};

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
  private slots:
    void init() { QVERIFY(peer_.emplace().ok()); }
    void cleanup() { peer_.reset(); }

    void sendsEveryByteUnaltered() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        QVERIFY(port.isOpen());
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        all += "\r\n\n\r"; // no CR/LF translation either way
        for (const char c : all)
            QVERIFY(port.writeByte(static_cast<std::uint8_t>(c)));
        QCOMPARE(peer_->receive(all.size()), all);
        QVERIFY(port.close());
        QVERIFY(!port.isOpen());
    }

    void replyEndsTheWaitAtOnce() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        peer_->send("\x06\x15"); // two bytes: each ends a wait at once
        QElapsedTimer timer;
        timer.start();
        std::uint8_t b = 0;
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::Byte);
        QCOMPARE(b, 0x06);
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::Byte);
        QCOMPARE(b, 0x15);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    }

    void silentPrinterEndsEachWaitAfterTheInputTimeout() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        QElapsedTimer timer;
        timer.start();
        std::uint8_t b = 0;
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::TimedOut);
        const qint64 ms = timer.elapsed();
        QVERIFY2(ms >= 1000 && ms < 2500, qPrintable(QString::number(ms)));
    }

    // After the last block what has come in is read for the log: all of it, and nothing where
    // nothing came, without the wait of the input time-out (an hour here: the test would hang).
    void readWaitingTakesWhatIsThereWithoutWaiting() {
        SerialPort port;
        QCOMPARE(port.readWaiting(), std::string()); // closed
        port.inputTimeout = std::chrono::hours(1);
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        QCOMPARE(port.readWaiting(), std::string());
        const QByteArray echo = QByteArray("\x03\x04\xAA").repeated(100);
        peer_->send(echo);
        std::string got; // the terminal hands the bytes on in its own time
        const auto gotSoFar = [&] {
            got += port.readWaiting();
            return got.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(gotSoFar() >= 300, 5000);
        QCOMPARE(QByteArray::fromStdString(got), echo);
        QCOMPARE(port.readWaiting(), std::string());
    }

    // Each byte that comes is noted when it reached the port, whatever the job was doing:
    // writing a block, pausing or waiting, and told at that time. Against the printer's own
    // clock, within 20 ms; the job still reads one byte a wait.
    void eachByteIsNotedWhenItCame_data() {
        QTest::addColumn<int>("after");    // ms after each part; 0: at once
        QTest::addColumn<int>("intoNext"); // or once so many bytes of the next part came
        QTest::addColumn<QStringList>("during");
        QTest::newRow("at once: in the pauses")
            << 0 << 0 << QStringList{"pause 1", "pause 2", "pause 3"};
        QTest::newRow("300 ms after each part: in waits 1 and 3, in pause 2")
            << 300 << 0 << QStringList{"wait 1", "pause 2", "wait 3"};
        // Early in the next part, so that its write is still going on a loaded machine.
        QTest::newRow("2 bytes into the next part: in its write")
            << 0 << 2 << QStringList{"write 2", "write 3", "write 4"};
    }
    void eachByteIsNotedWhenItCame() {
        QFETCH(int, after);
        QFETCH(int, intoNext);
        QFETCH(QStringList, during);
        // Held, so that the printer sees no hang-up before the job opens the port.
        const int held = ::open(peer_->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(held >= 0);
        std::optional<TimedPeer> printer(std::in_place, peer_->fd(),
                                         std::chrono::milliseconds(after), intoNext);
        PacedPort port;
        std::optional<Clock::time_point> origin; // the job's first look at the clock: the open
        std::vector<print::JobEvent> events;
        const print::JobObserver observer{[&](const print::JobEvent& e) { events.push_back(e); },
                                          [&] {
                                              const auto now = Clock::now();
                                              if (!origin)
                                                  origin = now;
                                              return now;
                                          }};
        const auto outcome = print::runPrintJob(
            port, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
            defaultRequest(peer_->path()), {}, observer);
        const auto sent = printer->replies();
        printer.reset();
        ::close(held);
        QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
        QVERIFY(origin);
        // What the job was doing when each byte came, by the steps' own times.
        using Step = print::JobEvent::Kind;
        QStringList came;
        std::vector<std::chrono::microseconds> at;
        std::chrono::microseconds writeEnd{};
        QString doing;
        for (const auto& e : events) {
            if (e.kind == Step::Block) {
                doing = QStringLiteral("write %1").arg(e.part);
                writeEnd = e.at + e.duration;
            } else if (e.kind == Step::Pausing) {
                doing = QStringLiteral("pause %1").arg(e.part);
            } else if (e.kind == Step::Arrived) {
                QCOMPARE(e.bytes, std::string("\x06"));
                // After the block's last write, before its pause is told: the pause it is.
                const bool pausing = doing.startsWith(u'w') && e.at > writeEnd;
                came << (pausing ? QStringLiteral("pause ") + doing.back() : doing);
                at.push_back(e.at);
            } else if (e.kind == Step::Wait && e.queued <= e.duration &&
                       e.reply == SerialLink::ReadResult::Byte) {
                came.last() = QStringLiteral("wait %1").arg(e.part);
            }
        }
        QCOMPARE(came, during);
        QCOMPARE(int(sent.size()), 3);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto noted = *origin + at[i];
            const auto off = std::chrono::duration_cast<std::chrono::microseconds>(noted - sent[i]);
            QVERIFY2(off >= std::chrono::microseconds(0) && off <= std::chrono::milliseconds(20),
                     qPrintable(QStringLiteral("reply %1 noted %2 µs after it went")
                                    .arg(i + 1)
                                    .arg(off.count())));
        }
    }

    // A printer that greets the open with a status byte, as printers do when DTR rises, on a
    // line in the system's default settings (echo on, as a fresh terminal is and as a close
    // leaves it): the open puts the line into raw mode before the byte can be echoed, so the
    // printer gets the stream and nothing else, byte for byte as --dump writes it. The byte is
    // told once.
    void theOpenNeverTalksBack() {
        const QByteArray stream =
            QByteArray::fromStdString(print::encodeJob(4, defaultPrintParts()));
        // Between the kernel's open and the port's next call the system may hold the port's
        // thread back, on a loaded machine (1 open in 300 here, six jobs at once), and a byte
        // that comes then is echoed whatever the port does: an echo at every try is the port's.
        std::optional<GreetedJob> job;
        for (int attempt = 0; attempt < 3 && (!job || job->received != stream); ++attempt) {
            job = greetedJob();
            QVERIFY(job);
        }
        QCOMPARE(job->received.toHex(' '), stream.toHex(' '));
        QCOMPARE(job->events.front().kind, Event::Open);
        QCOMPARE(cameIn(job->events), std::string("\x06"));
        // Nearly always it waited for the open, which reads the queue after its checks, and no
        // wait takes it then; on a loaded machine it may come later, an arrival like any other.
        if (job->events.front().bytes == "\x06") {
            for (const auto& e : job->events) {
                if (e.kind == Event::Wait)
                    QCOMPARE(e.reply, SerialLink::ReadResult::TimedOut);
            }
        }
    }

    // What waited in the port before the job (here sent while it was closed) is read at the
    // open and told with it, never taken for a reply, never told as come during the job.
    void whatWaitedBeforeTheJobIsToldWithTheOpen() {
        peer_->send("\x06\x15");
        SerialPort port;
        port.inputTimeout = std::chrono::milliseconds(10);
        Told told;
        const auto outcome =
            print::runPrintJob(port, noPause, defaultRequest(peer_->path()), {}, told.observer());
        QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
        const auto events = told.events();
        QCOMPARE(events.front().bytes, std::string("\x06\x15"));
        QCOMPARE(events.front().unlisted, std::size_t{0});
        QCOMPARE(cameIn(events), std::string("\x06\x15"));
        for (const auto& e : events) {
            if (e.kind == Event::Wait)
                QCOMPARE(e.reply, SerialLink::ReadResult::TimedOut);
        }
        QCOMPARE(port.waitingAtOpen().bytes, std::string("\x06\x15"));
        port.setPortName(name(QStringLiteral("/dev/null")));
        QVERIFY(!port.open());
        QCOMPARE(port.waitingAtOpen().bytes, std::string()); // a refused open had nothing
    }

    // A hang-up is told when the port saw it, not when the job came to know it: one in the pause
    // is found by the wait after it, which says how long before it began the line went; one in
    // the wait ends it there. Against the test's own clock, within 20 ms.
    void aHangUpIsToldWhenTheLineWent_data() {
        QTest::addColumn<bool>("inThePause");
        QTest::newRow("in the pause, found by the wait after it") << true;
        QTest::newRow("300 ms into the wait") << false;
    }
    void aHangUpIsToldWhenTheLineWent() {
        QFETCH(bool, inThePause);
        SerialPort port;
        port.inputTimeout = std::chrono::seconds(5);
        Told told;
        Clock::time_point hungUp{};
        std::thread later;
        const auto pause = [&](std::chrono::milliseconds) {
            if (inThePause) {
                hungUp = Clock::now();
                peer_->hangUp();
                QDeadlineTimer deadline(5000); // the pause lasts until the port has seen it
                while (port.lineLost() == Clock::time_point{} && !deadline.hasExpired())
                    QThread::msleep(1);
                return;
            }
            later = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                hungUp = Clock::now();
                peer_->hangUp();
            });
        };
        const auto outcome =
            print::runPrintJob(port, pause, defaultRequest(peer_->path()), {}, told.observer());
        if (later.joinable())
            later.join();
        QCOMPARE(outcome.status, print::PrintOutcome::Status::SendFailed);
        QCOMPARE(outcome.part, 1);
        const auto events = told.events();
        const auto wait = std::find_if(events.begin(), events.end(),
                                       [](const auto& e) { return e.kind == Event::Wait; });
        QVERIFY(wait != events.end());
        QCOMPARE(wait->reply, SerialLink::ReadResult::Failed);
        const auto off = told.origin() + wait->at - hungUp;
        QVERIFY2(off >= std::chrono::microseconds(0) && off <= std::chrono::milliseconds(20),
                 qPrintable(
                     QStringLiteral("told %1 µs after the hang-up")
                         .arg(std::chrono::duration_cast<std::chrono::microseconds>(off).count())));
        if (inThePause) {
            QCOMPARE(wait->duration, std::chrono::microseconds(0));
            QVERIFY(wait->lostBefore > std::chrono::microseconds(0));
        } else {
            QCOMPARE(wait->lostBefore, std::chrono::microseconds(0));
            QVERIFY2(wait->duration >= std::chrono::milliseconds(290),
                     qPrintable(QString::number(wait->duration.count())));
        }
        QCOMPARE(events.back().kind, Event::Close);
        QVERIFY(wait->at <= events.back().at);
    }

    // Whatever the job is doing, a byte that comes is told as it comes: here in the middle of
    // part 1's pause of 6 s (40 lines), which the test holds until the byte has been told. Told
    // from beside the job, in order with its steps, never two at once.
    void aByteInAPauseIsToldAsItComes() {
        auto request = defaultRequest(peer_->path());
        std::string forty;
        for (int i = 0; i < 40; ++i)
            forty += "A\r\n";
        request.parts[0] = {forty, false, 40};
        SerialPort port;
        port.inputTimeout = std::chrono::milliseconds(100);
        Told told;
        Clock::time_point sent{};
        std::optional<Clock::time_point> toldAt;
        const auto pause = [&](std::chrono::milliseconds length) {
            if (length != std::chrono::milliseconds(6000))
                return;
            sent = Clock::now();
            peer_->send("\x06");
            toldAt = told.waitFor(
                [](const print::JobEvent& e) {
                    return e.kind == Event::Arrived && e.bytes == "\x06";
                },
                5000);
        };
        const auto outcome = print::runPrintJob(port, pause, request, {}, told.observer());
        QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
        QVERIFY2(toldAt, "the byte was not told while the pause lasted");
        const auto lag = std::chrono::duration_cast<std::chrono::milliseconds>(*toldAt - sent);
        QVERIFY2(lag <= std::chrono::milliseconds(100),
                 qPrintable(QStringLiteral("told %1 ms after it was sent").arg(lag.count())));
        QVERIFY(!told.overlapped());
        QStringList order;
        std::chrono::microseconds last{};
        for (const auto& e : told.events()) {
            QVERIFY(e.at >= last);
            last = e.at;
            if (e.kind == Event::Pausing || e.kind == Event::Wait)
                order << QStringLiteral("%1 %2")
                             .arg(e.kind == Event::Wait ? "wait" : "pause")
                             .arg(e.part);
            else if (e.kind == Event::Arrived)
                order << QStringLiteral("came");
        }
        QCOMPARE(order, (QStringList{"pause 1", "came", "wait 1", "pause 2", "wait 2", "pause 3",
                                     "wait 3"}));
    }

    // Past its notes (16 KiB of a job) the port counts what comes, in one note until it is
    // asked; its queue keeps the first 4 KiB unread, as a serial port's buffer does, and counts
    // what it had no room for; the read after it says which of its bytes no note holds.
    void pastItsNotesThePortCountsWhatCame() {
        constexpr std::size_t limit = print::LineWatch::kNotedLimit;
        constexpr std::size_t queue = print::LineWatch::kQueueLimit;
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        sendAll(peer_->fd(), QByteArray(limit + 1000, 'n'));
        std::size_t listed = 0;
        std::size_t counted = 0;
        bool spans = true; // each count from its first byte to its last
        const auto take = [&] {
            for (const print::Arrival& a : port.arrivals()) {
                listed += a.bytes.size();
                counted += a.unnoted;
                spans = spans && a.until >= a.at;
            }
            return listed + counted;
        };
        QTRY_COMPARE_WITH_TIMEOUT(take(), limit + 1000, 5000);
        QCOMPARE(listed, limit);
        QVERIFY(spans);
        QCOMPARE(port.readWaiting(), std::string(queue, 'n'));
        QCOMPARE(port.waitingLeftOut().unnoted, std::size_t{0});
        QCOMPARE(port.waitingLeftOut().unqueued, limit + 1000 - queue);
        peer_->send("xy");
        QTRY_COMPARE_WITH_TIMEOUT(take(), limit + 1002, 5000);
        QCOMPARE(port.readWaiting(), std::string("xy"));
        QCOMPARE(port.waitingLeftOut().unnoted, std::size_t{2});
    }

    // A line that talks on through a job: the log lists its first 16 KiB and counts the rest,
    // the counts told together a second at most apart; the read after part 4 tells what the
    // full queue dropped, so every byte that came is either listed or counted.
    void aLineThatTalksOnIsListedThenCounted() {
        constexpr std::size_t total = 20000;
        SerialPort port;
        port.inputTimeout = std::chrono::milliseconds(10);
        Told told;
        const auto pause = [&](std::chrono::milliseconds) {
            if (told.events().size() > 4)
                return; // the line talks in the first pause
            sendAll(peer_->fd(), QByteArray(total, 'n'));
            // Until the notes are full: the queue is then full as well. The bytes past the notes
            // are told only with the next step, so a few of them may still come after a wait
            // has taken a byte from the queue, and take its place.
            told.waitUntil(
                [&](const std::vector<print::JobEvent>& events) {
                    std::size_t listed = 0;
                    for (const auto& e : events)
                        listed += e.kind == Event::Arrived ? e.bytes.size() : 0;
                    return listed >= print::LineWatch::kNotedLimit;
                },
                5000);
        };
        const auto outcome =
            print::runPrintJob(port, pause, defaultRequest(peer_->path()), {}, told.observer());
        QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
        std::size_t listed = 0;
        std::size_t counted = 0;
        std::size_t taken = 0;
        const print::JobEvent* read = nullptr;
        const auto events = told.events();
        for (const auto& e : events) {
            if (e.kind == Event::Arrived) {
                listed += e.bytes.size();
                counted += e.unlisted;
                QVERIFY(e.duration <= std::chrono::milliseconds(1100));
            } else if (e.kind == Event::Wait) {
                taken += e.bytes.size();
            } else if (e.kind == Event::Read) {
                read = &e;
            }
        }
        QCOMPARE(listed, print::LineWatch::kNotedLimit);
        QCOMPARE(listed + counted, total);
        QVERIFY(read);
        QCOMPARE(taken, std::size_t{3});
        // The queue never held more than its limit, and was full: at most a byte per wait came
        // after the wait had made room.
        QVERIFY2(read->bytes.size() <= print::LineWatch::kQueueLimit &&
                     read->bytes.size() + taken >= print::LineWatch::kQueueLimit,
                 qPrintable(QString::number(read->bytes.size())));
        QCOMPARE(read->bytes.size() + taken + read->dropped, total);
        // The queue kept the first bytes, all listed, but for those that took a wait's place.
        QVERIFY(read->unlisted <= read->bytes.size() + taken - print::LineWatch::kQueueLimit);
    }

    void openEmptiesTheIncomingQueue() {
        SerialPort port;
        port.inputTimeout = std::chrono::milliseconds(100);
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        peer_->send("\x01");
        QVERIFY(port.close());
        QVERIFY(port.open());
        std::uint8_t b = 0;
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::TimedOut);
    }

    void refusesWhatIsNoSerialPort_data() {
        QTest::addColumn<Obstacle::Kind>("obstacle");
        QTest::addColumn<Kind>("reason");
        QTest::newRow("missing device") << Obstacle::Kind::Missing << Kind::NotFound;
        QTest::newRow("regular file") << Obstacle::Kind::File << Kind::NotSerialPort;
        QTest::newRow("directory") << Obstacle::Kind::Folder << Kind::NotSerialPort;
        QTest::newRow("FIFO") << Obstacle::Kind::Fifo << Kind::NotSerialPort;
        QTest::newRow("/dev/null") << Obstacle::Kind::DevNull << Kind::NotSerialPort;
        QTest::newRow("empty name") << Obstacle::Kind::NoName << Kind::NoPortName;
    }
    void refusesWhatIsNoSerialPort() {
        const QByteArray content = "keep me\n";
        FETCH_OBSTACLE(what, content);
        SerialPort port;
        port.setPortName(name(what.path()));
        QVERIFY(!port.open());
        QVERIFY(!port.isOpen());
        QFETCH(Kind, reason);
        QCOMPARE(port.lastError().kind, reason);
        QCOMPARE(QString::fromStdString(port.lastError().path), what.path());
        QVERIFY(!port.writeByte('x'));
        if (obstacle == Obstacle::Kind::File)
            QCOMPARE(readFile(what.path()), content);
    }

    void portHeldByAnotherOpenerIsRefused() {
        SerialPort first;
        SerialPort second;
        first.setPortName(name(peer_->path()));
        second.setPortName(name(peer_->path()));
        QVERIFY(first.open());
        QVERIFY(!second.open());
        QCOMPARE(second.lastError().kind, print::LinkError::Kind::Busy);
        QVERIFY(first.close());
        QVERIFY(second.open());
    }

    void peerVanishingFailsTheLine() {
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        QVERIFY(port.writeByte('a'));
        peer_->hangUp();
        std::uint8_t b = 0;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(port.readByte(b), SerialLink::ReadResult::Failed);
        QVERIFY(timer.elapsed() < 500); // known at once, not after the time-out
        QVERIFY(!port.writeByte('b'));
        port.close();
        QVERIFY(!port.isOpen());
    }

    void jobOverTheRealPortStopsWhenThePeerVanishes() {
        SerialPort port;
        auto request = defaultRequest(peer_->path());
        const auto hangUp = [&](std::chrono::milliseconds) { peer_->hangUp(); };
        const auto outcome = print::runPrintJob(port, hangUp, request);
        QCOMPARE(outcome.status, print::PrintOutcome::Status::SendFailed);
        QCOMPARE(outcome.part, 1);
        QVERIFY(!port.isOpen());
    }

    // A printer lost inside part 4, after its replies to parts 1 to 3: part 4 gets no reply, so
    // only the wait for the line to take it can tell that the receipt did not go out. The
    // printer reads at about the line's speed (a byte every millisecond; 1.04 ms at 9600 baud)
    // and hangs up once it has taken `taken` bytes (-1: it takes them all and stays).
    void printerLostInsideTheLastPartFailsTheJob_data() {
        QTest::addColumn<bool>("shortReceipt"); // 56 bytes; else the default sample's 213
        QTest::addColumn<int>("taken");
        QTest::newRow("56-byte receipt, gone after 40") << true << 40;
        QTest::newRow("56-byte receipt, gone after 55") << true << 55;
        QTest::newRow("default sample, gone after 173") << false << 173;
        QTest::newRow("default sample, taken whole") << false << -1;
    }
    void printerLostInsideTheLastPartFailsTheJob() {
        QFETCH(bool, shortReceipt);
        QFETCH(int, taken);
        auto request = defaultRequest(peer_->path());
        if (shortReceipt) {
            // Three parts of 10 bytes and one of 16: part 4's block is bytes 38 to 55.
            for (int i = 0; i < 3; ++i)
                request.parts[std::size_t(i)] = {"AAAAAAAA\r\n", false, 1};
            request.parts[3] = {"BBBBBBBBBBBBBB\r\n", false, 1};
        }
        QCOMPARE(print::encodeJob(4, request.parts).size(), shortReceipt ? 56U : 213U);
        // Held, so that the printer sees no hang-up before the job opens the port.
        const int held = ::open(peer_->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(held >= 0);
        std::optional<AnsweringPrinter> printer(
            std::in_place, peer_->fd(), taken, [this] { peer_->hangUp(); },
            std::chrono::milliseconds(1));
        SerialPort port;
        const auto outcome = print::runPrintJob(port, noPause, request);
        printer.reset();
        ::close(held);
        QVERIFY(!port.isOpen());
        if (taken < 0) {
            QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
            return;
        }
        QCOMPARE(outcome.status, print::PrintOutcome::Status::SendFailed);
        QCOMPARE(outcome.part, 4);
        QCOMPARE(outcome.error.kind, Kind::Gone);
    }

    void printingTwiceOpensAndClosesEachTime() {
        // Holding the line's own end open keeps the peer from seeing a hang-up between jobs,
        // so its poll sleeps until data comes.
        const int held = ::open(peer_->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(held >= 0);
        std::optional<AnsweringPrinter> printer(std::in_place, peer_->fd());
        SerialPort port;
        const auto request = defaultRequest(peer_->path());
        for (int job = 1; job <= 2; ++job) {
            QElapsedTimer timer;
            timer.start();
            const auto outcome = print::runPrintJob(port, noPause, request);
            QCOMPARE(outcome.status, print::PrintOutcome::Status::Sent);
            QVERIFY(!port.isOpen());
            QVERIFY2(timer.elapsed() < 1000, "a reply should end each wait at once");
            QTRY_COMPARE_WITH_TIMEOUT(printer->receipts(), job, 2000);
        }
        printer.reset();
        ::close(held);
    }

    // Terminals that are never a printer are refused before they are opened: nothing is
    // written to a console, and /dev/ptmx would make a new pseudo-terminal that nobody reads.
    void refusesConsolesAndTheTerminalMultiplexer_data() {
        QTest::addColumn<QString>("path");
        for (const char* path : {"/dev/tty", "/dev/console", "/dev/ptmx", "/dev/tty0", "/dev/tty1"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void refusesConsolesAndTheTerminalMultiplexer() {
        QFETCH(QString, path);
        if (!QFileInfo::exists(path))
            QSKIP("this machine has no such device");
        SerialPort port;
        port.setPortName(name(path));
        QVERIFY(!port.open());
        QCOMPARE(port.lastError().kind, Kind::NotAPrinter);
    }

    // The devices the system names as its console are refused before they are opened (on this
    // machine /dev/ttyS0, COM1): the test names its own pseudo-terminal in a list of its own,
    // beside a name that leads nowhere, and a list that is not there refuses nothing.
    void refusesTheSystemsConsole_data() {
        QTest::addColumn<QString>("list"); // PTY: the peer's name under /dev
        QTest::addColumn<bool>("refused");
        QTest::newRow("tty0 PTY") << "tty0 PTY\n" << true;
        QTest::newRow("the peer alone") << "PTY" << true;
        QTest::newRow("another console") << "ttyS9\n" << false;
        QTest::newRow("no list") << "" << false;
    }
    void refusesTheSystemsConsole() {
        QFETCH(QString, list);
        QFETCH(bool, refused);
        const QTemporaryDir folder;
        SerialPort port;
        port.consoleList = folder.filePath(QStringLiteral("active")).toStdString();
        if (!list.isEmpty()) {
            QFile file(QString::fromStdString(port.consoleList));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(list.replace(QLatin1String("PTY"), peer_->path().mid(5)).toLatin1());
        }
        port.setPortName(name(peer_->path()));
        QCOMPARE(!port.open(), refused);
        if (refused) {
            QCOMPARE(port.lastError().kind, Kind::SystemConsole);
            QCOMPARE(print::isSystemConsole(peer_->path().toStdString(), port.consoleList), true);
        }
        port.close();
    }

    // Another terminal's /dev/pts/N carries a session; the virtual printer's does not.
    void refusesATerminalWithASessionOnIt() {
        const QByteArray path = peer_->path().toLocal8Bit();
        std::optional<OpenInAChild> shell(std::in_place, [&path] {
            // A session leader without a terminal takes the first one it opens as its own.
            ::setsid();
            return ::open(path.constData(), O_RDWR);
        });
        QVERIFY(shell->ok());
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(!port.open());
        QCOMPARE(port.lastError().kind, Kind::NotAPrinter);
        // Without the session it is a line like any other.
        shell.reset();
        QVERIFY(port.open());
    }

    void closePutsBackTheLineSettings() {
        // A terminal as a shell would leave it: canonical, echo, CR/LF mapping, 38400 baud.
        const int slave = ::open(peer_->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(slave >= 0);
        termios before{};
        QCOMPARE(::tcgetattr(slave, &before), 0);
        before.c_lflag |= ICANON | ECHO | ISIG;
        before.c_iflag |= ICRNL | IXON;
        before.c_oflag |= OPOST | ONLCR;
        ::cfsetspeed(&before, B38400);
        QCOMPARE(::tcsetattr(slave, TCSANOW, &before), 0);
        QCOMPARE(::tcgetattr(slave, &before), 0);

        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(port.open());
        termios during{};
        QCOMPARE(::tcgetattr(slave, &during), 0);
        QCOMPARE(::cfgetospeed(&during), speed_t(B9600));
        QVERIFY(!(during.c_lflag & (ICANON | ECHO)));
        QVERIFY(port.close());

        termios after{};
        QCOMPARE(::tcgetattr(slave, &after), 0);
        ::close(slave);
        QCOMPARE(after.c_iflag, before.c_iflag);
        QCOMPARE(after.c_oflag, before.c_oflag);
        QCOMPARE(after.c_cflag, before.c_cflag);
        QCOMPARE(after.c_lflag, before.c_lflag);
        QCOMPARE(::cfgetospeed(&after), ::cfgetospeed(&before));
        QCOMPARE(after.c_cc[VMIN], before.c_cc[VMIN]);
        QCOMPARE(after.c_cc[VTIME], before.c_cc[VTIME]);
    }

    // The printer takes nothing until both jobs are sent: the second open must not throw
    // away the end of the first receipt that still waits in the line.
    void twoJobsInARowReachASlowReaderWhole() {
        const int held = ::open(peer_->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(held >= 0);
        SerialPort port;
        port.inputTimeout = std::chrono::milliseconds(10); // nobody answers
        const auto request = defaultRequest(peer_->path());
        for (int job = 1; job <= 2; ++job)
            QCOMPARE(print::runPrintJob(port, noPause, request).status,
                     print::PrintOutcome::Status::Sent);
        const QByteArray one = QByteArray::fromStdString(print::encodeJob(4, defaultPrintParts()));
        QCOMPARE(peer_->receive(2 * one.size()), one + one);
        ::close(held);
    }

    // A lock holder is named for every user (/proc/locks); so is a program that keeps the
    // device open, for its own user.
    void busyPortNamesTheProgramHoldingIt() {
        std::optional<Holder> holder(std::in_place, peer_->path());
        QVERIFY(holder->ok());
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(!port.open());
        const print::LinkError e = port.lastError();
        QCOMPARE(e.kind, Kind::Busy);
        QCOMPARE(e.holderPid, holder->pid());
        QVERIFY2(QString::fromStdString(e.holderCommand).contains(QStringLiteral("port_probe")),
                 e.holderCommand.c_str());
        QCOMPARE(QString::fromStdString(e.path), peer_->path());
        holder.reset();
        QVERIFY(port.open());
    }

    // A program that merely keeps the port open, with no lock and no exclusive mode (cat, a
    // terminal program), would eat the printer's replies: refused and named all the same.
    void portKeptOpenWithoutALockIsBusy() {
        const QByteArray path = peer_->path().toLocal8Bit();
        const int master = peer_->fd();
        std::optional<OpenInAChild> cat(std::in_place, [&path, master] {
            // A reader such as cat has only the slave: the maker of the line, who holds its
            // master too, is its far end and no holder.
            ::close(master);
            return ::open(path.constData(), O_RDWR | O_NOCTTY);
        });
        QVERIFY(cat->ok());
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(!port.open());
        QCOMPARE(port.lastError().kind, Kind::Busy);
        QCOMPARE(port.lastError().holderPid, cat->pid());
        cat.reset();
        QVERIFY(port.open()); // once it has let go
    }

    // A line made for trying without hardware: socat's pair and a Python program's openpty()
    // hold the master of the very pseudo-terminal and keep its slave open. The maker is the
    // line's far end, not a holder; whoever else opens the same end still is: cat, or a second
    // copy of this program with its lock.
    void aLineMadeByAnotherProgramIsNoHolder_data() { addNullModemRows(); }
    void aLineMadeByAnotherProgramIsNoHolder() {
        FETCH_NULL_MODEM(line);
        SerialPort port;
        const auto outcome = print::runPrintJob(port, noPause, defaultRequest(line.port()));
        QVERIFY2(outcome.status == print::PrintOutcome::Status::Sent,
                 qPrintable(QStringLiteral("kind %1, held by %2 (maker %3)")
                                .arg(int(outcome.error.kind))
                                .arg(outcome.error.holderPid)
                                .arg(line.makerPid())));
        const QByteArray stream =
            QByteArray::fromStdString(print::encodeJob(4, defaultPrintParts()));
        QCOMPARE(line.received(stream.size()), stream);

        port.setPortName(name(line.port()));
        struct stat device = {};
        QCOMPARE(::stat(QFile::encodeName(line.port()).constData(), &device), 0);
        QProcess cat;
        cat.start(QStringLiteral("cat"), {line.port()});
        QVERIFY(cat.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(holds(cat.processId(), device.st_rdev), 5000);
        QVERIFY(!port.open());
        QCOMPARE(port.lastError().kind, Kind::Busy);
        QCOMPARE(port.lastError().holderPid, long(cat.processId()));
        cat.kill();
        QVERIFY(cat.waitForFinished(5000));

        std::optional<Holder> copy(std::in_place, line.port());
        QVERIFY(copy->ok());
        QVERIFY(!port.open());
        QCOMPARE(port.lastError().kind, Kind::Busy);
        QCOMPARE(port.lastError().holderPid, copy->pid());
        copy.reset();
        QVERIFY(port.open());
        // Where a port is found left exclusive, the maker is named as the line's other end.
        QCOMPARE(print::farEndHolder(device.st_rdev), long(line.makerPid()));
    }

    // The holder's command line may hold anything: a line break or an escape (a script's
    // argument, a name chosen to mislead) is shown as a space, so the status stays one line
    // and a terminal reading standard error takes no command from it; cut to its length, it
    // keeps whole characters.
    void aHoldersCommandLineIsOneLineOfWholeCharacters() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Placed so that the cut at 57 bytes falls inside a two-byte letter.
        const qsizetype before = dir.path().toUtf8().size() + 1 + 5;
        QVERIFY(before < 56);
        const QString fileName =
            QStringLiteral("\n\x1b[2J") + QString((57 - before + 1) % 2, u'x') + QString(40, u'ж');
        const QString probe = dir.filePath(fileName);
        QVERIFY(QFile::link(QStringLiteral(PORT_PROBE), probe));
        std::optional<Holder> holder(std::in_place, peer_->path(), QStringList(), probe);
        QVERIFY(holder->ok());
        SerialPort port;
        port.setPortName(name(peer_->path()));
        QVERIFY(!port.open());
        const std::string command = port.lastError().holderCommand;
        const QString shown = QString::fromStdString(command);
        QVERIFY2(shown.startsWith(dir.path() + QStringLiteral("/  [2J")), command.c_str());
        QVERIFY2(!shown.contains(QChar::ReplacementCharacter), command.c_str());
        QVERIFY(shown.endsWith(QStringLiteral("ж...")));
        for (const char c : command)
            QVERIFY2(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, command.c_str());
    }

    // The refusals an operator without rights meets, produced for real: the probe runs as
    // "nobody" against a pseudo-terminal set up as the row says.
    void unprivilegedUserIsToldWhy_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("root"); // what root's probe did before: "holds", "killed"
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("namedGroup");
        const QString serial = serialGroup();
        QTest::newRow("0600 root:root") << 0600 << "root"
                                        << "" << Kind::AccessDenied << "";
        if (!serial.isEmpty())
            QTest::newRow(qPrintable("0660 root:" + serial))
                << 0660 << serial << "" << Kind::AccessDenied << serial;
        QTest::newRow("0604 root:root, the group may not write") << 0604 << "root"
                                                                 << "" << Kind::AccessDenied << "";
        QTest::newRow("0666, held by root") << 0666 << "root"
                                            << "holds" << Kind::Busy << "";
        // The exclusive mode of a pseudo-terminal outlives a job killed with SIGKILL, and every
        // later open by an ordinary user is refused though nobody holds the port.
        QTest::newRow("0666, left exclusive by root's job, killed") << 0666 << "root"
                                                                    << "killed" << Kind::Busy << "";
    }
    void unprivilegedUserIsToldWhy() {
        QFETCH(int, mode);
        QFETCH(QString, owner);
        QFETCH(QString, root);
        QFETCH(Kind, kind);
        QFETCH(QString, namedGroup);
        if (::geteuid() != 0)
            QSKIP("needs root to hand a pseudo-terminal to another user");
        const QStringList runAs = asNobody();
        if (runAs.isEmpty())
            QSKIP("neither runuser nor setpriv is installed");
        const QByteArray path = peer_->path().toLocal8Bit();
        const group* g = ::getgrnam(owner.toLatin1().constData());
        QVERIFY(g);
        QCOMPARE(::chown(path.constData(), 0, g->gr_gid), 0);
        QCOMPARE(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);
        std::optional<Holder> holder;
        if (!root.isEmpty()) {
            holder.emplace(peer_->path());
            QVERIFY(holder->ok());
        }
        if (root == "killed")
            QVERIFY(holder->kill());

        const QString probePath = probeForOthers();
        if (probePath.isEmpty())
            QSKIP(qPrintable(probeUnreachable_));

        QProcess probe;
        probe.start(runAs.first(), runAs.mid(1) << probePath << peer_->path());
        QVERIFY(probe.waitForFinished(10000));
        const QString out = QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
        const QStringList fields = out.split(u' ');
        QVERIFY2(fields.size() == 5, qPrintable(out + probe.readAllStandardError()));
        QCOMPARE(static_cast<Kind>(fields[0].toInt()), kind);
        QCOMPARE(fields[2], namedGroup.isEmpty() ? QStringLiteral("-") : namedGroup);
        QCOMPARE(fields[3].toLong(), root == "holds" ? holder->pid() : 0L);
        // Left exclusive, and so told: the sentence says what is likely and what to do.
        QCOMPARE(fields[4], root == "killed" ? QStringLiteral("left") : QStringLiteral("-"));
    }

  private:
    // The probe where "nobody" can run it. The build tree may sit in a folder that others
    // cannot enter (a home of mode 0700, a clone under mktemp -d), so the probe goes into a
    // folder of its own under the system's temporary folder, open to all. Empty, with the
    // reason in probeUnreachable_, where even that folder is out of the other user's reach.
    QString probeForOthers() {
        if (probeDir_)
            return probeUnreachable_.isEmpty() ? probeDir_->filePath(QStringLiteral("port_probe"))
                                               : QString();
        probeDir_.emplace();
        QString copy = probeDir_->filePath(QStringLiteral("port_probe"));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (!probeDir_->isValid() || !QFile::setPermissions(probeDir_->path(), open) ||
            !QFile::copy(QStringLiteral(PORT_PROBE), copy) || !QFile::setPermissions(copy, open)) {
            probeUnreachable_ = QStringLiteral("cannot put the probe into ") + probeDir_->path();
            return {};
        }
        // Every folder above it must let others pass (TMPDIR may point into a closed home).
        for (QDir up(probeDir_->path()); up.cdUp();) {
            struct stat st = {};
            if (::stat(QFile::encodeName(up.path()).constData(), &st) != 0 ||
                !(st.st_mode & S_IXOTH)) {
                probeUnreachable_ = up.path() + QStringLiteral(" is closed to other users, so "
                                                               "\"nobody\" cannot run the probe");
                return {};
            }
        }
        return copy;
    }

    std::optional<PtyPeer> peer_;
    std::optional<QTemporaryDir> probeDir_;
    QString probeUnreachable_;
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
