#include "serialport.h"

#include "portname.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace print {

namespace {

using Clock = std::chrono::steady_clock;

// One byte on the line: a start bit, 8 data bits and a stop bit at 9600 baud.
constexpr std::chrono::microseconds kByteTime{1042};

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

bool applyLineSettings(int fd, termios tio) {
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

// Linux's fixed terminal numbers (Documentation/admin-guide/devices.txt): 5,0 /dev/tty (the
// caller's own terminal), 5,1 /dev/console, 5,2 /dev/ptmx (each open makes a new
// pseudo-terminal, so a job would go nowhere), 4,0..63 the virtual consoles; 4,64 and up are
// the serial ports /dev/ttyS*.
bool isConsoleOrMultiplexer(dev_t rdev) {
    const unsigned maj = major(rdev);
    const unsigned min = minor(rdev);
    return (maj == 5 && min <= 2) || (maj == 4 && min < 64);
}

template <typename F> void forEachProcess(F&& f) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        if (f(pid))
            break;
    }
    ::closedir(proc);
}

// A terminal that some process has as its controlling terminal carries a session (a shell, a
// login), never a printer; the virtual printer's pseudo-terminal has none.
bool isSessionTerminal(dev_t rdev) {
    bool found = false;
    forEachProcess([&](long pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        // The command in field 2 may hold blanks and parentheses: count from the last ')'.
        const auto paren = line.rfind(')');
        if (paren == std::string::npos)
            return false;
        std::istringstream fields(line.substr(paren + 1));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0;
        unsigned long ttyNr = 0;
        if (!(fields >> state >> ppid >> pgrp >> session >> ttyNr) || ttyNr == 0)
            return false;
        // The kernel's encoding of tty_nr: minor's low byte, major, minor's high bits.
        const unsigned maj = (ttyNr >> 8) & 0xfffU;
        const unsigned min = (ttyNr & 0xffU) | ((ttyNr >> 12) & 0xfff00U);
        found = maj == major(rdev) && min == minor(rdev);
        return found;
    });
    return found;
}

std::string commandOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!cmd.empty() && cmd.back() == '\0')
        cmd.pop_back();
    if (cmd.empty()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, cmd);
    }
    // The arguments between the NULs may hold anything: a line break would split the status
    // line, an escape would act on the terminal that reads standard error.
    for (char& c : cmd) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    // Enough to recognise the program in a status line, cut between UTF-8 characters.
    constexpr std::size_t kShown = 60;
    if (cmd.size() > kShown) {
        std::size_t cut = kShown - 3;
        while (cut > 0 && (static_cast<unsigned char>(cmd[cut]) & 0xC0U) == 0x80U)
            --cut;
        cmd = cmd.substr(0, cut) + "...";
    }
    return cmd;
}

// The holder of the flock on the device node, from /proc/locks: readable by every user,
// unlike other users' /proc/PID/fd.
long flockHolder(const struct stat& node) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF"; "1: -> FLOCK ..." is a waiter.
        std::istringstream f(line);
        std::string id, type, mode, access, where;
        long pid = 0;
        if (!(f >> id >> type) || type != "FLOCK" || !(f >> mode >> access >> pid >> where))
            continue;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &maj, &min, &ino) == 3 &&
            maj == major(node.st_dev) && min == minor(node.st_dev) && ino == node.st_ino &&
            pid != ::getpid())
            return pid;
    }
    return 0;
}

// The pseudo-terminal number K of /dev/pts/K, or -1 for any other device. Linux numbers the
// slaves from 136,0 (Documentation/admin-guide/devices.txt: majors 136 to 143, 256 a major
// before minors grew past 8 bits).
long ptsIndex(dev_t rdev) {
    const unsigned maj = major(rdev);
    if (maj < 136 || maj > 143)
        return -1;
    return static_cast<long>(maj - 136) * 256 + static_cast<long>(minor(rdev));
}

// The pseudo-terminal whose master the descriptor holds, from its "tty-index:" line in
// /proc/PID/fdinfo; -1 where there is none.
long masterIndex(const std::string& fdinfo) {
    std::ifstream info(fdinfo);
    std::string line;
    while (std::getline(info, line)) {
        long index = -1;
        if (std::sscanf(line.c_str(), "tty-index: %ld", &index) == 1)
            return index;
    }
    return -1;
}

// Any other process with the device open (seen for our own user, or for every one as root).
// The process that holds the master of this very pseudo-terminal made it and is the line's far
// end, not a rival for the replies: socat's null-modem pair and a program's openpty() keep the
// slave open too, and closing them would take the port away.
long descriptorHolder(dev_t rdev) {
    const dev_t ptmx = makedev(5, 2); // /dev/ptmx and /dev/pts/ptmx alike
    const long index = ptsIndex(rdev);
    long holder = 0;
    forEachProcess([&](long pid) {
        const std::string proc = "/proc/" + std::to_string(pid);
        DIR* fds = ::opendir((proc + "/fd").c_str());
        if (!fds)
            return false;
        bool holdsDevice = false;
        bool farEnd = false;
        while (const dirent* fd = ::readdir(fds)) {
            struct stat st {};
            if (fd->d_name[0] == '.' || ::stat((proc + "/fd/" + fd->d_name).c_str(), &st) != 0 ||
                !S_ISCHR(st.st_mode))
                continue;
            if (st.st_rdev == rdev)
                holdsDevice = true;
            else if (index >= 0 && st.st_rdev == ptmx &&
                     masterIndex(proc + "/fdinfo/" + fd->d_name) == index)
                farEnd = true;
        }
        ::closedir(fds);
        if (holdsDevice && !farEnd)
            holder = pid;
        return holder != 0;
    });
    return holder;
}

LinkError busyError(const std::string& path, const struct stat& node) {
    LinkError e = linkErrorFromErrno(EBUSY, path);
    e.holderPid = flockHolder(node);
    if (e.holderPid == 0)
        e.holderPid = descriptorHolder(node.st_rdev);
    if (e.holderPid != 0)
        e.holderCommand = commandOf(e.holderPid);
    return e;
}

// The group to join is named only where joining it would help: the group may read and
// write the device, and it is not root's.
LinkError accessError(int error, const std::string& path, const struct stat& node) {
    LinkError e = linkErrorFromErrno(error, path);
    const mode_t rw = S_IRGRP | S_IWGRP;
    if (node.st_gid != 0 && (node.st_mode & rw) == rw) {
        if (const group* g = ::getgrgid(node.st_gid))
            e.group = g->gr_name;
    }
    return e;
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
            lastError_ = busyError(path, st);
        } else if (kindFromErrno(error) == LinkError::Kind::AccessDenied) {
            lastError_ = accessError(error, path, st);
        } else {
            lastError_ = linkErrorFromErrno(error, path);
        }
        return false;
    }
    const auto fail = [&](LinkError reason) {
        lastError_ = std::move(reason);
        // Exclusive mode outlives the descriptor on a device whose other end stays open (a
        // pseudo-terminal): a refused open must not leave it set for the next program.
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    };
    const dev_t checked = st.st_rdev;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd))
        return fail(simpleError(LinkError::Kind::NotSerialPort, path));
    // The name may have been pointed elsewhere between the look and the open.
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
    if (::tcgetattr(fd, &saved_) != 0)
        return fail(linkErrorFromErrno(errno, path));
    ::ioctl(fd, TIOCEXCL);
    if (!applyLineSettings(fd, saved_)) {
        const int error = errno;
        ::tcsetattr(fd, TCSANOW, &saved_);
        return fail(linkErrorFromErrno(error, path));
    }
    // A device without modem lines (a pseudo-terminal, some adapters) refuses this; it still
    // carries the data.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        const int error = errno;
        ::tcsetattr(fd, TCSANOW, &saved_);
        return fail(linkErrorFromErrno(error, path));
    }
    // Only what came in before the job is stale. The output queue holds nothing of ours after
    // our drain at close, and on a pseudo-terminal emptying it would throw away the end of the
    // previous receipt that the reader has not taken yet.
    ::tcflush(fd, TCIFLUSH);
    fd_ = fd;
    pseudoTerminal_ = ptsIndex(st.st_rdev) >= 0;
    writtenSinceRead_ = 0;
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
        if (n == 1) {
            ++writtenSinceRead_;
            return true;
        }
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
    // The printer answers once it has taken a part, and the wait gives the line a second:
    // what was written before has gone out.
    writtenSinceRead_ = 0;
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

bool SerialPort::drain() {
    if (!isOpen()) {
        lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
        return false;
    }
    const auto failed = [&](int error) {
        lastError_ = linkErrorFromErrno(error, devicePath_);
        return false;
    };
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0)
        return failed(errno);
    const long pending = std::max<long>(queued, writtenSinceRead_);
    const auto deadline = Clock::now() + pending * kByteTime + drainMargin;
    if (pseudoTerminal_) {
        // A pseudo-terminal counts nothing queued: the bytes sit unread at its other end, and
        // nothing tells when the reader takes them. It gets the time a real line needs, and only
        // a hang-up within it is a failure.
        if (waitFor(fd_, 0, deadline) < 0)
            return failed(errno);
        writtenSinceRead_ = 0;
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
        if (waitFor(fd_, 0, std::min(deadline, Clock::now() + nap)) < 0 ||
            ::ioctl(fd_, TIOCOUTQ, &queued) != 0)
            return failed(errno);
    }
    // What the kernel no longer counts may still sit in the adapter's own buffer.
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR)
            return failed(errno);
    }
    writtenSinceRead_ = 0;
    return true;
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
    // Whoever uses the device next finds it as it was: a terminal left at 9600 raw with echo
    // off is no use to its next program.
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    return drained;
}

std::string SerialPort::readWaiting() {
    std::string bytes;
    if (!isOpen())
        return bytes;
    // The descriptor does not block, and with VMIN and VTIME at 0 an empty queue reads as 0.
    char buffer[256];
    while (bytes.size() < kMaxWaitingRead) {
        const ssize_t n =
            ::read(fd_, buffer, std::min(sizeof buffer, kMaxWaitingRead - bytes.size()));
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return bytes;
}

} // namespace print
