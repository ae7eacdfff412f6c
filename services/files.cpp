#include "files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

FileError ofKind(FileError::Kind kind, int code = 0) {
    return {kind, code, {}};
}

#ifdef Q_OS_UNIX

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

std::optional<FileError> writeDevice(const QByteArray& path, const std::string& content) {
    Fd fd(::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || !writeFully(fd.get(), content) || !fd.close())
        return fromErrno(errno);
    return std::nullopt;
}

std::optional<FileError> writeReplacing(const QByteArray& target, const std::string& content,
                                        const struct stat* existing) {
    const auto slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash > 0 ? slash : 1);
    QByteArray temp = folder + "/.chek-save-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return fromErrno(errno);
    const auto fail = [&](int error) {
        ::unlink(temp.constData());
        return fromErrno(error);
    };
    // mkstemp makes 0600; a new file gets what the umask allows, a replaced one its own bits.
    mode_t mode = 0;
    if (existing) {
        mode = existing->st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0 || !writeFully(fd.get(), content) || ::fsync(fd.get()) != 0 ||
        !fd.close())
        return fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);
    // The rename is durable only once the folder is on disk too.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

#endif

} // namespace

std::optional<FileError> readWholeFile(const QString& path, std::string& content) {
#ifdef Q_OS_UNIX
    // Opened without blocking, so that a FIFO cannot hold the window, and looked at before a
    // single byte is read.
    Fd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return fromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return ofKind(FileError::Kind::IsFolder);
    if (!S_ISREG(st.st_mode))
        return ofKind(FileError::Kind::NotRegularFile);
    if (st.st_size > kMaxSampleFileBytes)
        return ofKind(FileError::Kind::TooLarge);
    std::string data;
    // A file that grows while it is read is cut off one byte past the limit.
    data.resize(static_cast<std::size_t>(kMaxSampleFileBytes) + 1);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fromErrno(errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(kMaxSampleFileBytes))
        return ofKind(FileError::Kind::TooLarge);
    data.resize(got);
    content = std::move(data);
    return std::nullopt;
#else
    const QFileInfo info(path);
    if (info.isDir())
        return ofKind(FileError::Kind::IsFolder);
    if (info.exists() && !info.isFile())
        return ofKind(FileError::Kind::NotRegularFile);
    if (info.size() > kMaxSampleFileBytes)
        return ofKind(FileError::Kind::TooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileError{info.exists() ? FileError::Kind::System : FileError::Kind::NotFound, 0,
                         file.errorString()};
    const QByteArray data = file.read(kMaxSampleFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return FileError{FileError::Kind::System, 0, file.errorString()};
    if (data.size() > kMaxSampleFileBytes)
        return ofKind(FileError::Kind::TooLarge);
    content.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return std::nullopt;
#endif
}

std::optional<FileError> writeWholeFile(const QString& path, const std::string& content,
                                        Pipes pipes) {
#ifdef Q_OS_UNIX
    QByteArray target = QFile::encodeName(path);
    struct stat st {};
    if (::stat(target.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fromErrno(errno);
        // A link to a file not yet there: the file is made where the link points.
        char pointed[PATH_MAX];
        const ssize_t n = ::readlink(target.constData(), pointed, sizeof pointed - 1);
        if (n > 0) {
            const QByteArray to(pointed, n);
            const auto slash = target.lastIndexOf('/');
            target = to.startsWith('/') || slash < 0 ? to : target.left(slash + 1) + to;
        }
        return writeReplacing(target, content, nullptr);
    }
    if (S_ISDIR(st.st_mode))
        return ofKind(FileError::Kind::IsFolder);
    if (S_ISCHR(st.st_mode) || (S_ISFIFO(st.st_mode) && pipes == Pipes::WriteInto))
        return writeDevice(target, content);
    if (!S_ISREG(st.st_mode)) // a FIFO or socket would hold the window until someone reads it
        return ofKind(FileError::Kind::NotRegularFile);
    // A symbolic link stays: the file it points at is the one replaced.
    if (char* real = ::realpath(target.constData(), nullptr)) {
        target = real;
        std::free(real);
    }
    return writeReplacing(target, content, &st);
#else
    Q_UNUSED(pipes);
    QSaveFile file(path);
    const auto failed = [&] {
        const FileError e{FileError::Kind::System, 0, file.errorString()};
        file.cancelWriting();
        return e;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    const auto size = static_cast<qint64>(content.size());
    if (file.write(content.data(), size) != size || !file.commit())
        return failed();
    return std::nullopt;
#endif
}
