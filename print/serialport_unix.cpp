#include "serialport.h"

#include "portname.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace print {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

LinkError linkErrorFromErrno(int error, const std::string& path) {
    LinkError e;
    e.kind = kindFromErrno(error);
    e.code = error;
    e.path = path;
    e.systemMessage = std::strerror(error);
    return e;
}

namespace {

LinkError simpleError(LinkError::Kind kind, const std::string& path) {
    LinkError e;
    e.kind = kind;
    e.path = path;
    return e;
}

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

bool applyLineSettings(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio); // every byte passes unaltered, no CR/LF translation, no echo
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_iflag |= IGNBRK;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

bool SerialPort::isOpen() const {
    return fd_ >= 0;
}

bool SerialPort::open() {
    if (isOpen())
        return true;
    lastError_ = {};
    const std::string path = unixDevicePath(portName_);
    devicePath_ = path;
    if (path.empty()) {
        lastError_ = simpleError(LinkError::Kind::NoPortName, path);
        return false;
    }
    // Only a terminal device is ever opened for writing: a port name must not lead the
    // receipt into a file. The check is repeated on the open descriptor.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        lastError_ = linkErrorFromErrno(errno, path);
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        lastError_ = simpleError(LinkError::Kind::NotSerialPort, path);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = linkErrorFromErrno(errno, path);
        return false;
    }
    const auto fail = [&](LinkError reason) {
        lastError_ = std::move(reason);
        ::close(fd);
        return false;
    };
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd))
        return fail(simpleError(LinkError::Kind::NotSerialPort, path));
    // The kernel lets root past TIOCEXCL, so the lock is what keeps two jobs apart.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(linkErrorFromErrno(EBUSY, path));
    ::ioctl(fd, TIOCEXCL);
    if (!applyLineSettings(fd))
        return fail(linkErrorFromErrno(errno, path));
    // A device without modem lines (a pseudo-terminal, some adapters) refuses this; it still
    // carries the data.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return fail(linkErrorFromErrno(errno, path));
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    return true;
}

bool SerialPort::writeByte(std::uint8_t byte) {
    if (!isOpen()) {
        lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
        return false;
    }
    const auto deadline = Clock::now() + outputTimeout;
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            lastError_ = linkErrorFromErrno(errno, devicePath_);
            return false;
        }
        const int ready = waitFor(fd_, POLLOUT, deadline);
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

SerialLink::ReadResult SerialPort::readByte(std::uint8_t& byte) {
    if (!isOpen()) {
        lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
        return ReadResult::Failed;
    }
    const auto deadline = Clock::now() + inputTimeout;
    for (;;) {
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1)
            return ReadResult::Byte;
        // With VMIN and VTIME at 0 an empty queue reads as 0 bytes; poll tells a hang-up.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            lastError_ = linkErrorFromErrno(errno, devicePath_);
            return ReadResult::Failed;
        }
        const int ready = waitFor(fd_, POLLIN, deadline);
        if (ready == 0)
            return ReadResult::TimedOut;
        if (ready < 0) {
            lastError_ = linkErrorFromErrno(errno, devicePath_);
            return ReadResult::Failed;
        }
    }
}

bool SerialPort::close() {
    if (!isOpen())
        return true;
    // The end of part 4 may still be in the output queue: let it go out before closing.
    bool drained = true;
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            lastError_ = linkErrorFromErrno(errno, devicePath_);
            drained = false;
            break;
        }
    }
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    return drained;
}

} // namespace print
