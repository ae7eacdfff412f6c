#include "files.h"
#include "files_p.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace services {

namespace {

FileError fromErrno(int error) {
    FileError e{FileError::Kind::System, error, QString::fromLocal8Bit(std::strerror(error))};
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        e.kind = FileError::Kind::NotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        e.kind = FileError::Kind::AccessDenied;
        break;
    case EISDIR:
        e.kind = FileError::Kind::IsFolder;
        break;
    case ENOSPC:
    case EDQUOT:
        e.kind = FileError::Kind::DiskFull;
        break;
    case ELOOP:
        e.kind = FileError::Kind::LinkLoop;
        break;
    default:
        break;
    }
    return e;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // close() reports what a delayed write (NFS, a full disk) could not do.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Writes everything, going on after a short write so that its reason (a full disk) is known.
bool writeFully(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO; // nothing taken, and no reason given
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The bytes of a name for the system's calls, or why there are none: a name that lost bytes
// before it came here would open, or make, another file.
std::optional<FileError> nativeName(const QString& name, QByteArray& bytes) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == QChar::ReplacementCharacter)
            return ofKind(FileError::Kind::NameLost);
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate() && escapedByte(c.unicode()) < 0)
            return ofKind(FileError::Kind::NameLost);
    }
    bytes = toNativeBytes(name);
    return std::nullopt;
}

QByteArray folderOf(const QByteArray& path) {
    const auto slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash > 0 ? slash : 1);
}

// The name a chain of symbolic links ends in, which need not exist yet (ln -s nothere a;
// ln -s a b: a save to b makes "nothere" and keeps both links). After 40 links, the kernel's
// own limit, it is a loop.
std::optional<FileError> followLinks(QByteArray& target) {
    constexpr int kMaxLinks = 40;
    for (int links = 0;; ++links) {
        struct stat st = {};
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return std::nullopt; // the end of the chain; what it is, stat() tells
        if (links == kMaxLinks)
            return ofKind(FileError::Kind::LinkLoop, ELOOP);
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.constData(), to.data(), to.size());
        if (n < 0)
            return fromErrno(errno);
        if (n >= to.size())
            return fromErrno(ENAMETOOLONG);
        to.truncate(n);
        const auto slash = target.lastIndexOf('/');
        target = to.startsWith('/') || slash < 0 ? to : target.left(slash + 1) + to;
    }
}

// The replacement gets the old file's owner and group: root saving over nobody's 0640 file
// must not leave it root's, and nobody unable to read it. Only what differs is changed, so a
// file system without owners (a FAT stick) is not asked.
bool keepOwner(int fd, const struct stat& old) {
    struct stat now = {};
    if (::fstat(fd, &now) != 0)
        return false;
    const uid_t uid = now.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    const gid_t gid = now.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
    return (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1)) ||
           ::fchown(fd, uid, gid) == 0;
}

// The folder is the reason: the file is written beside itself first, so its folder must take
// a new file even where the file itself may be written.
FileError folderNotWritable(const QByteArray& folder, int error) {
    FileError e = ofKind(FileError::Kind::FolderNotWritable, error);
    char* real = ::realpath(folder.constData(), nullptr);
    e.folder = fromNativeBytes(real ? QByteArrayView(real) : QByteArrayView(folder));
    std::free(real);
    return e;
}

// How long a write that never waits gives a FIFO's reader or a device to take the bytes.
constexpr int kNoWaitMs = 3000;

// Writes everything to a descriptor opened without blocking, waiting for it to take more up to
// kNoWaitMs in all: a reader that stopped reading does not hold the program.
bool writeBounded(int fd, const std::string& content) {
    std::size_t done = 0;
    int left = kNoWaitMs;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO; // nothing taken, and no reason given
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const auto before = std::chrono::steady_clock::now();
        if (left <= 0 || ::poll(&p, 1, left) <= 0) {
            errno = EAGAIN;
            return false;
        }
        left -= static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - before)
                                     .count());
    }
    return true;
}

// The descriptor a name stands for, where it names one of this process's own: /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N with our PID; -1 for any other name.
int descriptorNamed(const QByteArray& name) {
    if (name == "/dev/stdin")
        return STDIN_FILENO;
    if (name == "/dev/stdout")
        return STDOUT_FILENO;
    if (name == "/dev/stderr")
        return STDERR_FILENO;
    const QByteArray own = "/proc/" + QByteArray::number(::getpid()) + "/fd/";
    for (const QByteArray& folder : {QByteArray("/dev/fd/"), QByteArray("/proc/self/fd/"), own}) {
        if (!name.startsWith(folder))
            continue;
        bool ok = false;
        const int fd = name.mid(folder.size()).toInt(&ok, 10);
        return ok && fd >= 0 && name.mid(folder.size()) == QByteArray::number(fd) ? fd : -1;
    }
    return -1;
}

// Whether a replacement made by this user could be given the old file's owner and group (as
// keepOwner does at the commit): root may give any, others only their own user and one of
// their groups.
bool mayKeepOwner(const struct stat& old) {
    if (::geteuid() == 0)
        return true;
    if (old.st_uid != ::geteuid())
        return false;
    if (old.st_gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), old.st_gid) !=
           groups.begin() + std::max(got, 0);
}

} // namespace

struct PreparedWrite::State {
    int fd = -1;
    bool direct = false;  // a device or a FIFO, written where it is
    bool bounded = false; // opened without blocking: a write waits a bounded time
    bool fifo = false;
    QByteArray target; // what the replacement will be named
    QByteArray temp;   // the replacement, while the commit writes it
    bool exists = false;
    struct stat old = {}; // the file replaced, where it exists
    ~State() {
        if (fd >= 0)
            ::close(fd);
        if (!temp.isEmpty())
            ::unlink(temp.constData());
    }
};

PreparedWrite::PreparedWrite() = default;
PreparedWrite::~PreparedWrite() = default;

namespace {

// The kinds of a failed write to a FIFO: its reader went, or never read.
FileError pipeError(int error) {
    FileError e = fromErrno(error);
    if (error == EPIPE || error == ENXIO || error == EAGAIN)
        e.kind = FileError::Kind::NoReader;
    return e;
}

} // namespace

std::optional<FileError> PreparedWrite::open(const QString& path, Pipes pipes) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    QByteArray target;
    if (auto error = nativeName(path, target))
        return error;
    // A descriptor the command was given (`--log /dev/stdout >> history.txt`) is written
    // through, where it stands and appending where it appends, as the shell promised; only a
    // file named by its path is replaced. A pipe or a device behind it is opened by the name
    // below, as any other.
    if (const int named = descriptorNamed(target); named >= 0) {
        struct stat st = {};
        if (::fstat(named, &st) != 0)
            return fromErrno(errno);
        if (S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode)) {
            s.fd = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
            if (s.fd < 0)
                return fromErrno(errno);
            s.direct = true;
            return std::nullopt;
        }
    }
    struct stat st = {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fromErrno(errno);
    if (exists) {
        if (S_ISDIR(st.st_mode))
            return ofKind(FileError::Kind::IsFolder);
        // Opened by the name given: /dev/stdout and ">(xxd)" (/dev/fd/63) are links that only
        // the kernel can follow, to "pipe:[1234]".
        const bool fifo = S_ISFIFO(st.st_mode);
        if (S_ISCHR(st.st_mode) || (fifo && pipes != Pipes::Refuse)) {
            s.bounded = pipes == Pipes::WriteIntoNoWait;
            s.fd = ::open(target.constData(),
                          O_WRONLY | O_NOCTTY | O_CLOEXEC | (s.bounded ? O_NONBLOCK : 0));
            if (s.fd < 0)
                return fifo ? pipeError(errno) : fromErrno(errno);
            s.direct = true;
            s.fifo = fifo;
            // Nothing written, but the device says whether it takes anything: /dev/full says
            // ENOSPC at once.
            if (::write(s.fd, "", 0) < 0)
                return fifo ? pipeError(errno) : fromErrno(errno);
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) // a FIFO or socket would hold the window until someone reads
            return ofKind(FileError::Kind::NotRegularFile);
    }
    // A symbolic link stays: the file at the end of its chain is the one replaced, or made.
    if (auto error = followLinks(target))
        return error;
    // A file the user may not write (one's own 0444 file too) is refused, as the shell's
    // "> file" refuses it, though the folder would take its replacement; root may write any.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return fromErrno(errno);
    // The replacement is made by the commit, so that nothing is left behind by a command
    // killed before it (SIGKILL during the job); here the folder is asked whether it would
    // take one, and the old file whether its owner could be kept.
    const QByteArray folder = folderOf(target);
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return folderNotWritable(folder, errno);
        return fromErrno(errno);
    }
    if (exists && !mayKeepOwner(st))
        return ofKind(FileError::Kind::OwnerNotKept, EPERM);
    s.target = target;
    s.exists = exists;
    s.old = st;
    return std::nullopt;
}

std::optional<FileError> PreparedWrite::commit(const std::string& content) {
    if (!state_ || (state_->fd < 0 && state_->target.isEmpty()))
        return fromErrno(EBADF);
    State& s = *state_;
    if (s.direct) {
        Fd fd(std::exchange(s.fd, -1));
        const bool written =
            s.bounded ? writeBounded(fd.get(), content) : writeFully(fd.get(), content);
        if (!written || !fd.close())
            return s.fifo ? pipeError(errno) : fromErrno(errno);
        return std::nullopt;
    }
    const QByteArray folder = folderOf(s.target);
    QByteArray temp = folder + "/.chek-save-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == EACCES || errno == EPERM)
            return folderNotWritable(folder, errno);
        return fromErrno(errno);
    }
    s.temp = temp;
    const auto failed = [&](FileError e) {
        ::unlink(s.temp.constData()); // at once: the command may end by a signal next
        s.temp.clear();
        return e;
    };
    // Where the owner cannot be kept (another user's file), the old file stays as it is.
    if (s.exists && !keepOwner(fd.get(), s.old)) {
        FileError e = fromErrno(errno);
        e.kind = FileError::Kind::OwnerNotKept;
        return failed(e);
    }
    // mkstemp makes 0600; a new file gets what the umask allows, a replaced one its own bits,
    // set after the owner (a change of owner clears the set-user-ID bit).
    mode_t mode = 0;
    if (s.exists) {
        mode = s.old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0 || !writeFully(fd.get(), content) || ::fsync(fd.get()) != 0 ||
        !fd.close() || ::rename(s.temp.constData(), s.target.constData()) != 0)
        return failed(fromErrno(errno));
    s.temp.clear();
    // The rename is durable only once the folder is on disk too.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

bool sameFile(const QString& a, const QString& b) {
    struct stat first = {};
    struct stat second = {};
    return ::stat(toNativeBytes(a).constData(), &first) == 0 &&
           ::stat(toNativeBytes(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::optional<FileError> readWholeFile(const QString& path, std::string& content) {
    // Opened without blocking, so that a FIFO cannot hold the window, and looked at before a
    // single byte is read.
    QByteArray name;
    if (auto error = nativeName(path, name))
        return error;
    Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return fromErrno(errno);
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0)
        return fromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return ofKind(FileError::Kind::IsFolder);
    if (!S_ISREG(st.st_mode))
        return ofKind(FileError::Kind::NotRegularFile);
    if (st.st_size > kMaxSampleFileBytes)
        return ofKind(FileError::Kind::TooLarge);
    const auto readSome = [&fd](char* buffer, std::size_t room, FileError& error) -> long long {
        ssize_t n = 0;
        do
            n = ::read(fd.get(), buffer, room);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            error = fromErrno(errno);
        return n;
    };
    return readToEnd(st.st_size, readSome, content);
}

std::optional<FileError> writeWholeFile(const QString& path, const std::string& content,
                                        Pipes pipes) {
    PreparedWrite write;
    if (auto error = write.open(path, pipes))
        return error;
    return write.commit(content);
}

} // namespace services
