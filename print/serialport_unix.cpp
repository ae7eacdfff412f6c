#include "serialport.h"

#include "portname.h"
#include "serialport_p.h"
#include "serialport_unix_p.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace print {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` until the deadline: >0 ready, 0 timed out, <0 the line failed.
int waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = EIO; // the device is gone
            return -1;
        }
        return 1;
    }
}

// The watch's wait for bytes (LineWatch::Device::readSome): until the device has something to
// read or hangs up, or `wake` can be read. A hang-up is told once the bytes before it are taken.
long readSome(int fd, int wake, const std::string& path, char* buffer, std::size_t size,
              LinkError& error) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR)
            return 0;
        error = linkErrorFromErrno(errno, path);
        return -1;
    }
    if (p[1].revents != 0)
        return 0;
    if (p[0].revents & POLLIN) {
        // The descriptor does not block, and with VMIN and VTIME at 0 an empty queue reads as 0.
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0)
            return static_cast<long>(n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = linkErrorFromErrno(errno, path);
            return -1;
        }
        if (!(p[0].revents & (POLLERR | POLLHUP)))
            return 0;
    }
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        error = linkErrorFromErrno(EIO, path); // the device is gone
        return -1;
    }
    return 0;
}

// What waits in the incoming queue of a port just opened (SerialLink::waitingAtOpen), read
// without waiting. A terminal holds up to 4 KiB for its reader; a pseudo-terminal may hold up to
// 64 KiB more behind that, which it hands on in its own time as the reads make room: what
// comes after the queue has read empty is the watch's, with the time the port took it.
WaitingAtOpen readWaitingAtOpen(int fd) {
    // Bounded, for a line that talks faster than it is read.
    constexpr std::size_t kReadLimit = std::size_t{64} * 1024 + kMaxWaitingRead;
    WaitingAtOpen waiting;
    char buffer[512];
    while (waiting.bytes.size() + waiting.beyond < kReadLimit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // empty (EAGAIN), or a line that failed: the watch will find that
            break;
        const auto got = static_cast<std::size_t>(n);
        const std::size_t kept = std::min(got, kMaxWaitingRead - waiting.bytes.size());
        waiting.bytes.append(buffer, kept);
        waiting.beyond += got - kept;
    }
    return waiting;
}

bool applyLineSettings(int fd, termios tio) {
    ::cfmakeraw(&tio); // every byte passes unaltered, no CR/LF translation, no echo
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_iflag |= IGNBRK;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    static_assert(kBaudRate == 9600, "the speed below is the line's");
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

bool SerialPort::isOpen() const {
    return system_->fd >= 0;
}

std::string systemDevicePath(const std::string& name) {
    return unixDevicePath(name);
}

bool SerialPort::openDevice(const std::string& path) {
    // Only a terminal device is ever opened for writing: a port name must not lead the
    // receipt into a file. The check is repeated on the open descriptor.
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        lastError_ = linkErrorFromErrno(errno, path);
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        lastError_ = simpleError(LinkError::Kind::NotSerialPort, path);
        return false;
    }
    if (isActiveConsole(st.st_rdev, consoleList)) {
        lastError_ = simpleError(LinkError::Kind::SystemConsole, path);
        return false;
    }
    if (isConsoleOrMultiplexer(st.st_rdev) || isSessionTerminal(st.st_rdev)) {
        lastError_ = simpleError(LinkError::Kind::NotAPrinter, path);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) { // it was there a moment ago: unplugged while opening
            lastError_ = linkErrorFromErrno(error, path);
            lastError_.kind = LinkError::Kind::Gone;
        } else if (error == EBUSY) { // another opener set TIOCEXCL
            lastError_ = busyError(path, st, true);
        } else if (kindFromErrno(error) == LinkError::Kind::AccessDenied) {
            lastError_ = accessError(error, path, st);
        } else {
            lastError_ = linkErrorFromErrno(error, path);
        }
        return false;
    }
    // Raw at once, before any check: a terminal in its default settings echoes what comes in,
    // and a printer that greets the open with a status byte would get "^F" back in front of the
    // receipt, taking its 5E for the brightness. Every refusal below puts the settings back.
    termios saved{};
    const bool terminal = ::tcgetattr(fd, &saved) == 0;
    const bool raw = terminal && applyLineSettings(fd, saved);
    const int rawError = errno;
    const auto fail = [&](LinkError reason) {
        lastError_ = std::move(reason);
        if (terminal)
            ::tcsetattr(fd, TCSANOW, &saved);
        // Exclusive mode outlives the descriptor on a device whose other end stays open (a
        // pseudo-terminal): a refused open must not leave it set for the next program.
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    };
    const dev_t checked = st.st_rdev;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !terminal)
        return fail(simpleError(LinkError::Kind::NotSerialPort, path));
    if (!raw)
        return fail(linkErrorFromErrno(rawError, path));
    // The name may have been pointed elsewhere between the look and the open.
    if (st.st_rdev != checked && isActiveConsole(st.st_rdev, consoleList))
        return fail(simpleError(LinkError::Kind::SystemConsole, path));
    if (st.st_rdev != checked &&
        (isConsoleOrMultiplexer(st.st_rdev) || isSessionTerminal(st.st_rdev)))
        return fail(simpleError(LinkError::Kind::NotAPrinter, path));
    // The kernel lets root past TIOCEXCL, so the lock is what keeps two jobs apart.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(busyError(path, st));
    // A program that keeps the port open without a lock or exclusive mode (a terminal program,
    // `cat`, a modem prober) would eat the printer's replies: the port is not ours then.
    if (const long holder = descriptorHolder(st.st_rdev)) {
        LinkError busy = linkErrorFromErrno(EBUSY, path);
        busy.holderPid = holder;
        busy.holderCommand = commandOf(holder);
        return fail(std::move(busy));
    }
    ::ioctl(fd, TIOCEXCL);
    // A device without modem lines (a pseudo-terminal, some adapters) refuses this; it still
    // carries the data.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return fail(linkErrorFromErrno(errno, path));
    if (::pipe2(system_->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(linkErrorFromErrno(errno, path));
    // What came before the job is no reply: it is read now, for the log, which leaves the queue
    // empty. Only the incoming queue: the output queue holds nothing of ours after our drain at
    // close, and on a pseudo-terminal emptying it would throw away the end of the previous
    // receipt that the reader has not taken yet.
    waitingAtOpen_ = readWaitingAtOpen(fd);
    system_->saved = saved;
    system_->fd = fd;
    system_->pseudoTerminal = ptsIndex(st.st_rdev) >= 0;
    writtenSinceRead_ = 0;
    lastArrival_ = {};
    watch_.start(
        {[fd, wake = system_->wake[0], path](char* buffer, std::size_t size, LinkError& error) {
             return readSome(fd, wake, path, buffer, size, error);
         },
         [wake = system_->wake[1]] {
             const char any = 0;
             (void)!::write(wake, &any, 1);
         }});
    return true;
}

bool SerialPort::writeToDevice(std::uint8_t byte) {
    const auto deadline = Clock::now() + outputTimeout;
    for (;;) {
        const ssize_t n = ::write(system_->fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            lastError_ = linkErrorFromErrno(errno, devicePath_);
            return false;
        }
        const int ready = waitFor(system_->fd, POLLOUT, deadline);
        if (ready == 0) {
            lastError_ = simpleError(LinkError::Kind::WriteTimedOut, devicePath_);
            return false;
        }
        if (ready < 0) {
            lastError_ = linkErrorFromErrno(errno, devicePath_);
            return false;
        }
    }
}

bool SerialPort::drainDevice() {
    const auto failed = [&](int error) {
        lastError_ = linkErrorFromErrno(error, devicePath_);
        return false;
    };
    int queued = 0;
    if (::ioctl(system_->fd, TIOCOUTQ, &queued) != 0)
        return failed(errno);
    const auto deadline = drainDeadline(queued);
    if (system_->pseudoTerminal) {
        // A pseudo-terminal counts nothing queued: the bytes sit unread at its other end, and
        // nothing tells when the reader takes them. It gets the time a real line needs, and only
        // a hang-up within it is a failure.
        if (waitFor(system_->fd, 0, deadline) < 0)
            return failed(errno);
        return true;
    }
    while (queued > 0) {
        if (Clock::now() >= deadline) {
            lastError_ = simpleError(LinkError::Kind::WriteTimedOut, devicePath_);
            return false;
        }
        // The queue's own time, at least a millisecond, and a hang-up ends the nap at once.
        const auto nap =
            std::max<Clock::duration>(queued * kByteTime, std::chrono::milliseconds(1));
        if (waitFor(system_->fd, 0, std::min(deadline, Clock::now() + nap)) < 0 ||
            ::ioctl(system_->fd, TIOCOUTQ, &queued) != 0)
            return failed(errno);
    }
    // What the kernel no longer counts may still sit in the adapter's own buffer.
    while (::tcdrain(system_->fd) != 0) {
        if (errno != EINTR)
            return failed(errno);
    }
    return true;
}

bool SerialPort::close() {
    if (!isOpen())
        return true;
    // The end of part 4 may still be in the output queue: let it go out before closing.
    bool drained = true;
    while (::tcdrain(system_->fd) != 0) {
        if (errno != EINTR) {
            lastError_ = linkErrorFromErrno(errno, devicePath_);
            drained = false;
            break;
        }
    }
    // What came until now is noted; the watch lets go of the descriptor before it closes.
    watch_.stop();
    for (int& end : system_->wake) {
        ::close(end);
        end = -1;
    }
    // Whoever uses the device next finds it as it was: a terminal left at 9600 raw with echo
    // off is no use to its next program.
    ::tcsetattr(system_->fd, TCSANOW, &system_->saved);
    ::ioctl(system_->fd, TIOCNXCL);
    ::close(system_->fd);
    system_->fd = -1;
    return drained;
}

} // namespace print
