// The window with its exchange log open while the far end of a pseudo-terminal sends random
// noise at the line's speed (a byte every 1.042 ms), through print jobs on the real serial port,
// one after another, whose part 1 of 84 lines pauses 12.6 s: how far the log window's text is
// behind the line, and how much of a core the window's thread takes. Offscreen unless
// QT_QPA_PLATFORM says otherwise.
//
//   bench_logwindow [SECONDS]   noise and jobs for SECONDS (60), then the last job to its end

#include "ptypeer.h"

#include "app/Unit1.h"
#include "app/exchangelogwindow.h"
#include "app/portbox.h"
#include "app/textbox.h"
#include "print/serialport.h"
#include "services/portfinder.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int kGiveUp = 300; // seconds after the noise's end

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The far end: one random byte every kByteTime on a fixed schedule, each noted with the time
// its write returned; what the job sends is read and dropped.
class NoiseSource {
  public:
    NoiseSource(int fd, std::size_t capacity)
        : fd_(fd), times_(capacity), bytes_(capacity), writer_([this] { write(); }),
          reader_([this] { read(); }) {}
    ~NoiseSource() {
        stop_ = true;
        writer_.join();
        reader_.join();
    }
    NoiseSource(const NoiseSource&) = delete;
    NoiseSource& operator=(const NoiseSource&) = delete;

    // The index of the last byte written at or before `t` whose value is `last` and the ones
    // before it `before`, looked for among the few before `t`; -1 when none.
    long find(Clock::time_point t, const std::string& bytes) const {
        const long n = static_cast<long>(count_.load(std::memory_order_acquire));
        long i = static_cast<long>(std::upper_bound(times_.begin(), times_.begin() + n, t) -
                                   times_.begin()) -
                 1;
        const long k = static_cast<long>(bytes.size());
        for (long tries = 0; i >= k - 1 && tries < 16; --i, ++tries) {
            bool same = true;
            for (long j = 0; j < k && same; ++j)
                same = bytes_[static_cast<std::size_t>(i - k + 1 + j)] ==
                       static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(j)]);
            if (same)
                return i - k + 1;
        }
        return -1;
    }
    Clock::time_point at(long i) const { return times_[static_cast<std::size_t>(i)]; }
    std::size_t written() const { return count_.load(std::memory_order_acquire); }

  private:
    void write() {
        std::mt19937 random(29);
        auto next = Clock::now();
        std::size_t n = 0;
        while (!stop_ && n < times_.size()) {
            next += print::kByteTime;
            std::this_thread::sleep_until(next);
            const auto byte = static_cast<std::uint8_t>(random());
            if (::write(fd_, &byte, 1) != 1)
                continue; // the slave's queue full between jobs: that byte never went
            times_[n] = Clock::now();
            bytes_[n] = byte;
            count_.store(++n, std::memory_order_release);
        }
    }
    void read() {
        char buf[512];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if ((p.revents & POLLIN) && ::read(fd_, buf, sizeof buf) > 0)
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // no slave open: POLLHUP
        }
    }

    int fd_;
    std::vector<Clock::time_point> times_;
    std::vector<std::uint8_t> bytes_;
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> stop_{false};
    std::thread writer_;
    std::thread reader_;
};

// The real serial port, noting when it opened (the job's time 0 follows at once), when it
// closed, and when the job took each note of what came (it tells them to the window then).
class TimedPort final : public print::SerialLink {
  public:
    struct Handed {
        Clock::time_point at; // when the port noted the bytes
        Clock::time_point taken;
        std::string bytes;
    };

    void setPortName(const std::string& name) override { port_.setPortName(name); }
    bool open() override {
        const bool ok = port_.open();
        const std::lock_guard lock(mutex_);
        opened_.push_back(Clock::now());
        starts_.push_back(handed_.size());
        return ok;
    }
    bool isOpen() const override { return port_.isOpen(); }
    bool writeByte(std::uint8_t byte) override { return port_.writeByte(byte); }
    ReadResult readByte(std::uint8_t& byte) override { return port_.readByte(byte); }
    bool drain() override { return port_.drain(); }
    std::string readWaiting() override { return port_.readWaiting(); }
    bool notesArrivals() const override { return port_.notesArrivals(); }
    std::vector<print::Arrival> arrivals() override {
        std::vector<print::Arrival> came = port_.arrivals();
        const auto now = Clock::now();
        const std::lock_guard lock(mutex_);
        for (const print::Arrival& a : came)
            handed_.push_back({a.at, now, a.bytes});
        return came;
    }
    bool notesInRealTime() const override { return port_.notesInRealTime(); }
    Clock::time_point lastArrival() const override { return port_.lastArrival(); }
    Clock::time_point lineLost() const override { return port_.lineLost(); }
    print::WaitingAtOpen waitingAtOpen() const override { return port_.waitingAtOpen(); }
    print::WaitingLeftOut waitingLeftOut() const override { return port_.waitingLeftOut(); }
    bool close() override {
        const bool open = port_.isOpen(); // the job closes the port before it opens it too
        const bool ok = port_.close();
        const std::lock_guard lock(mutex_);
        if (open)
            closed_.push_back(Clock::now());
        return ok;
    }
    print::LinkError lastError() const override { return port_.lastError(); }

    Clock::time_point opened(std::size_t job) const {
        const std::lock_guard lock(mutex_);
        return opened_.at(job);
    }
    std::vector<Clock::time_point> closed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }
    std::size_t start(std::size_t job) const {
        const std::lock_guard lock(mutex_);
        return starts_.at(job);
    }
    // The note at `index`, if the job has taken it.
    std::optional<Handed> handed(std::size_t index) const {
        const std::lock_guard lock(mutex_);
        if (index >= handed_.size())
            return std::nullopt;
        return handed_[index];
    }

  private:
    print::SerialPort port_;
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> opened_;
    std::vector<Clock::time_point> closed_;
    std::vector<std::size_t> starts_;
    std::vector<Handed> handed_;
};

// "+12.345 ← AB CD": the time in ms and the bytes, for a line of bytes that came.
bool arrivalLine(const QString& line, long long& ms, std::string& bytes) {
    const qsizetype space = line.indexOf(u' ');
    if (!line.startsWith(u'+') || space < 0 || line.mid(space + 1, 2) != QStringLiteral("← "))
        return false;
    const QStringList time = line.mid(1, space - 1).split(u'.');
    if (time.size() != 2)
        return false;
    ms = time[0].toLongLong() * 1000 + time[1].toLongLong();
    bytes = QByteArray::fromHex(line.mid(space + 3).toLatin1()).toStdString();
    return true;
}

struct Figures {
    std::vector<double> total;  // the far end's write to the line in the window
    std::vector<double> window; // the job's taking of the port's note to the line in the window
    std::vector<double> note;   // the far end's write to the port's note
    std::vector<double> opened; // the port's open to its line in the window
    std::vector<double> ended;  // the port's close to the verdict in the window
    long unmatched = 0;
};

void say(const char* what, std::vector<double> v) {
    if (v.empty()) {
        std::printf("%-44s none\n", what);
        return;
    }
    if (v.size() < 10) {
        std::printf("%-44s", what);
        for (const double each : v)
            std::printf(" %.1f", each);
        std::printf(" ms\n");
        return;
    }
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v[std::min(v.size() - 1,
                          static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    std::printf("%-44s n %6zu  median %8.1f  p95 %8.1f  p99 %8.1f  max %8.1f ms\n", what, v.size(),
                at(0.5), at(0.95), at(0.99), v.back());
}

double cpuSeconds(int who) {
    rusage r{};
    ::getrusage(who, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    PtyPeer far;
    if (!far.ok()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    ::fcntl(far.fd(), F_SETFL, ::fcntl(far.fd(), F_GETFL) | O_NONBLOCK);

    gui::TForm1 form;
    auto owned = std::make_unique<TimedPort>();
    TimedPort& port = *owned;
    form.setSerialLink(std::move(owned));
    auto* portBox = form.findChild<gui::PortBox*>(QStringLiteral("ComboBox1"));
    portBox->setFinder([] { return services::mergePorts({}, {}); });
    form.show();
    std::string part1;
    for (int i = 0; i < 84; ++i)
        part1 += "\r\n";
    form.findChild<gui::TextBox*>(QStringLiteral("Memo1"))->setText(part1);
    portBox->setEditText(far.path());
    form.N5Click();
    QPlainTextEdit* view = form.logWindow()->view;
    QTextDocument* document = view->document();

    NoiseSource noise(far.fd(), static_cast<std::size_t>(seconds + kGiveUp + 30) * 1000);
    Figures figures;
    std::size_t jobs = 0;     // jobs begun
    std::size_t shownJob = 0; // the open lines seen: the job whose lines the window shows
    std::size_t next = 0;     // the next note of that job not yet matched with a line
    std::vector<Clock::time_point> verdicts;
    const QString opened = QStringLiteral("· порт открыт");

    // Each line as it enters the window's text: the document tells what was added.
    QObject::connect(document, &QTextDocument::contentsChange, [&](int from, int, int added) {
        const auto shown = Clock::now();
        if (added <= 0)
            return;
        QTextCursor cursor(document);
        cursor.setPosition(from);
        cursor.setPosition(std::min(from + added, document->characterCount() - 1),
                           QTextCursor::KeepAnchor);
        const QStringList lines = cursor.selectedText().split(QChar::ParagraphSeparator);
        for (const QString& line : lines) {
            long long ms = 0;
            std::string bytes;
            if (line.contains(opened)) {
                const std::size_t job = shownJob++;
                figures.opened.push_back(msBetween(port.opened(job), shown));
                next = port.start(job);
                continue;
            }
            if (shownJob > 0 && form.exchangeLog().isFinished() &&
                line == form.exchangeLog().verdictLine().section(u'\n', -1)) {
                verdicts.push_back(shown);
                continue;
            }
            if (shownJob == 0 || !arrivalLine(line, ms, bytes))
                continue;
            const auto origin = port.opened(shownJob - 1);
            // The notes in order: the line's own is the next with its bytes at its millisecond.
            bool found = false;
            for (std::size_t i = next; i < next + 64; ++i) {
                const auto handed = port.handed(i);
                if (!handed)
                    break;
                const long long noted =
                    (std::chrono::duration_cast<microseconds>(handed->at - origin).count() + 500) /
                    1000;
                if (handed->bytes != bytes || std::abs(noted - ms) > 1)
                    continue;
                next = i + 1;
                found = true;
                figures.window.push_back(msBetween(handed->taken, shown));
                const long first = noise.find(handed->at, bytes);
                if (first >= 0) {
                    figures.total.push_back(msBetween(noise.at(first), shown));
                    figures.note.push_back(msBetween(noise.at(first), handed->at));
                }
                break;
            }
            if (!found)
                ++figures.unmatched;
        }
    });

    const auto began = Clock::now();
    const double cpuBefore = cpuSeconds(RUSAGE_THREAD);
    const double processBefore = cpuSeconds(RUSAGE_SELF);
    bool hung = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const double elapsed = msBetween(began, Clock::now()) / 1000.0;
        if (form.printing() || verdicts.size() < jobs) {
            if (elapsed >= seconds + kGiveUp) {
                hung = true;
                app.quit();
            }
            return; // the job runs, or its end is not in the window's text yet
        }
        if (elapsed >= seconds) {
            app.quit();
            return;
        }
        ++jobs;
        form.Button1Click();
    });
    poll.start();
    app.exec();
    const auto ended = Clock::now();
    const double wall = msBetween(began, ended) / 1000.0;
    const double cpu = cpuSeconds(RUSAGE_THREAD) - cpuBefore;
    const double process = cpuSeconds(RUSAGE_SELF) - processBefore;

    const auto closed = port.closed();
    for (std::size_t i = 0; i < std::min(closed.size(), verdicts.size()); ++i)
        figures.ended.push_back(msBetween(closed[i], verdicts[i]));

    std::printf("noise for %d s, %zu jobs, %zu bytes sent by the far end; %s\n", seconds, jobs,
                noise.written(), qPrintable(form.exchangeLog().verdictLine().left(60)));
    say("far end's write to its line in the window", figures.total);
    say("job's take of the note to the line", figures.window);
    say("far end's write to the port's note", figures.note);
    say("port open to its line in the window", figures.opened);
    say("port closed to the verdict in the window", figures.ended);
    std::printf("lines not matched with a note: %ld\n", figures.unmatched);
    std::printf(
        "window's thread: %.2f s of CPU in %.2f s, %.1f %% of a core; the process %.1f %%\n", cpu,
        wall, 100.0 * cpu / wall, 100.0 * process / wall);
    if (hung)
        std::printf("the window had not shown the last job's end %d s after the noise stopped\n",
                    kGiveUp);
    return hung ? 1 : 0;
}
