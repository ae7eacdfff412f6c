/*
 * Loads and saves whole files through the Win32 API and reports each failure as a FileError with a
 * kind, the system's code and its text. A read refuses folders, devices, pipes and oversized files
 * before it hands the open handle to readToEnd. A save to a disk file fills a temporary file in
 * the same folder, flushes it and then puts it under the target's name, while devices and
 * permitted pipes are written directly. PreparedWrite only remembers the path and pipe policy in
 * open(), so commit() depends on open() having run and does the whole save itself.
 */
#include "files.h"
#include "files_p.h"

#include <QDir>

#include <windows.h>

#include <string>

namespace services {

namespace {

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
// `text`, hence the cast and the LocalFree. An unknown code gives n == 0 and an empty string.
QString systemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out =
        n > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(n)).trimmed() : QString();
    ::LocalFree(text);
    // System messages usually end in a full stop and a line break; trimmed() has to take the break
    // off first, or the stop would not be last.
    while (out.endsWith(u'.'))
        out.chop(1);
    return out;
}

FileError fromWin32(DWORD error) {
    return {fileKindFromWin32(error), static_cast<int>(error), systemText(error)};
}

std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid())
            ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so a null test alone would
    // take a failed open for a handle.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    // Ownership is given up before the call, so the destructor cannot close the same handle twice,
    // even when closing fails. Callers need the result, which the destructor has no way to report.
    bool close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

bool writeFully(HANDLE h, const std::string& content) {
    std::size_t done = 0;
    // WriteFile counts in a 32-bit DWORD, so each call is offered at most 1 MiB: 2.5 MiB goes out
    // as 1, 1 and 0.5 MiB if every call takes all it is offered. Empty content skips the loop and
    // succeeds.
    while (done < content.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(h, content.data() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT); // nothing taken, and no reason given
            return false;
        }
        done += written;
    }
    return true;
}

// A device (NUL, a printer's LPT1) or a pipe, written as it is: it cannot be replaced.
std::optional<FileError> writeDevice(const std::wstring& path, const std::string& content) {
    Handle h(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || !writeFully(h.get(), content) || !h.close())
        return fromWin32(::GetLastError());
    return std::nullopt;
}

} // namespace

std::optional<FileError> readWholeFile(const QString& path, std::string& content) {
    const std::wstring name = wide(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // look like a folder. Real folders are caught here because CreateFileW, opened this way, would
    // report them as access denied.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ofKind(FileError::Kind::IsFolder);
    Handle h(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        return fromWin32(::GetLastError());
    // A device (COM1, CON) or a pipe never ends, or would hold the window.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK)
        return ofKind(FileError::Kind::NotRegularFile);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h.get(), &size))
        return fromWin32(::GetLastError());
    if (size.QuadPart > kMaxSampleFileBytes)
        return ofKind(FileError::Kind::TooLarge);
    // At the end of a file ReadFile succeeds with n == 0, which is the end mark readToEnd expects;
    // only a failed call becomes -1.
    const auto readSome = [&h](char* buffer, std::size_t room, FileError& error) -> long long {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buffer, static_cast<DWORD>(room), &n, nullptr)) {
            error = fromWin32(::GetLastError());
            return -1;
        }
        return n;
    };
    return readToEnd(size.QuadPart, readSome, content);
}

std::optional<FileError> writeWholeFile(const QString& path, const std::string& content,
                                        Pipes pipes) {
    const std::wstring target = wide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ofKind(FileError::Kind::IsFolder);
    if (exists) {
        // A device or a pipe by that name: written as it is, never replaced.
        Handle probe(::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A probe that cannot be opened counts as a disk file, so the save goes on and a later
        // step gives the reason for any failure.
        const DWORD type = probe.valid() ? ::GetFileType(probe.get()) : FILE_TYPE_DISK;
        probe.close();
        if (type == FILE_TYPE_CHAR || (type == FILE_TYPE_PIPE && pipes != Pipes::Refuse))
            return writeDevice(target, content);
        if (type != FILE_TYPE_DISK)
            return ofKind(FileError::Kind::NotRegularFile);
        // Windows itself refuses to replace a read-only file; say so before writing anything.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return FileError{FileError::Kind::AccessDenied, ERROR_ACCESS_DENIED,
                             systemText(ERROR_ACCESS_DENIED)};
    }
    // Written beside itself and put in place once it is on disk, so that a failed save never
    // destroys what was there.
    const QString native = QDir::toNativeSeparators(path);
    const qsizetype slash = native.lastIndexOf(u'\\');
    // The trailing backslash stays: for C:\b.txt the folder must be C:\, since C: alone means the
    // current folder of that drive. A bare b.txt gives the current folder.
    const QString folder = slash < 0 ? QStringLiteral(".") : native.left(slash + 1);
    wchar_t temp[MAX_PATH + 1] = {};
    // The 0 makes the system pick an unused name and create an empty file under it, which is why
    // the open below uses TRUNCATE_EXISTING.
    if (::GetTempFileNameW(wide(folder).c_str(), L"chk", 0, temp) == 0) {
        const DWORD error = ::GetLastError();
        FileError e = fromWin32(error);
        // The refusal concerns the folder, not the file the user named, so the error is changed to
        // say which folder it was.
        if (e.kind == FileError::Kind::AccessDenied) {
            e.kind = FileError::Kind::FolderNotWritable;
            e.folder = QDir::fromNativeSeparators(folder);
        }
        return e;
    }
    // The error code comes in as an argument, read before DeleteFileW can overwrite the thread's
    // last error.
    const auto fail = [&](DWORD error) {
        ::DeleteFileW(temp);
        return fromWin32(error);
    };
    {
        Handle h(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid() || !writeFully(h.get(), content) || !::FlushFileBuffers(h.get()) ||
            !h.close())
            return fail(::GetLastError());
    }
    // ReplaceFileW keeps the replaced file's attributes and permissions on the new one.
    const bool placed = exists
                            ? ::ReplaceFileW(target.c_str(), temp, nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                            : ::MoveFileExW(temp, target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    // The move is not given MOVEFILE_REPLACE_EXISTING, so it fails if another file has taken the
    // name since the check above.
    if (!placed)
        return fail(::GetLastError());
    return std::nullopt;
}

// Windows takes no file before it is written: open() looks at the name (a folder is refused at
// once), and commit() writes as writeWholeFile does.
struct PreparedWrite::State {
    QString path;
    Pipes pipes = Pipes::Refuse;
};

PreparedWrite::PreparedWrite() = default;
PreparedWrite::~PreparedWrite() = default;

std::optional<FileError> PreparedWrite::open(const QString& path, Pipes pipes) {
    // The state is stored before the folder check; a commit after a refused open meets the same
    // check again in writeWholeFile.
    state_ = std::make_unique<State>(State{path, pipes});
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ofKind(FileError::Kind::IsFolder);
    return std::nullopt;
}

std::optional<FileError> PreparedWrite::commit(const std::string& content) {
    if (!state_)
        return fromWin32(ERROR_INVALID_HANDLE);
    return writeWholeFile(state_->path, content, state_->pipes);
}

// Paths are compared by what they open, so different spellings or hard links of one file match. If
// either cannot be opened the answer is false, even for two equal names of a file not yet made.
bool sameFile(const QString& a, const QString& b) {
    const auto identity = [](const QString& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 asks only for metadata, and FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW
        // open a folder.
        Handle h(::CreateFileW(wide(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return h.valid() && ::GetFileInformationByHandle(h.get(), &info) != 0;
    };
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    // The file index is unique only within its volume, so the serial number has to match as well
    // as both halves of the index.
    return identity(a, first) && identity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

} // namespace services
