#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace services {

// Why a file could not be read or written, as data; services/messages_files.cpp says it in Russian.
struct FileError {
    enum class Kind {
        NotFound,       // no such file or folder
        AccessDenied,   // no permission, or a read-only file system
        NotRegularFile, // a device, a pipe or a socket where a sample file was expected
        IsFolder,
        TooLarge, // larger than any sample file could sensibly be
        DiskFull,
        FolderNotWritable, // the folder takes no new file, where the save makes one: `folder`
        OwnerNotKept,      // the replacement could not be given the old file's owner and group
        NameLost,          // the name lost bytes before it came here (U+FFFD in their place)
        LinkLoop,          // symbolic links that lead round in a circle
        NoReader,          // a FIFO that nobody reads (or stopped reading)
        System,            // anything else: the system's text
    };
    Kind kind = Kind::System;
    int code = 0; // errno, or GetLastError() on Windows
    QString systemText;
    QString folder = {}; // the folder, where it is the reason
};

// The one place where Windows' file error codes become kinds; it builds everywhere, so that it
// is tested on any machine.
FileError::Kind fileKindFromWin32(unsigned long error);

// File names as the system has them. On Unix a name is bytes and need not be UTF-8: a
// Windows-1251 name from a stick or an archive. Such a name passes through the program's
// QStrings unchanged: a byte that is no part of valid UTF-8 stands as the lone surrogate
// U+DC00 + byte (0x80..0xFF), which no decoded text holds, and the file code turns it back into
// that byte. The three bytes of U+FFFD are carried so too, so that a U+FFFD in a name always
// marks bytes lost before it came here (Qt decodes names lossily, in its file dialog).
QString fromNativeBytes(QByteArrayView bytes);
QByteArray toNativeBytes(const QString& name);
// The byte an escaped character of such a name stands for, or -1 for any other character.
int escapedByte(char16_t c);

// A sample of four parts of 254 lines of 254 characters is 260 KB; a real one is well under
// 2 KB. A file four times the largest possible sample is no sample, and reading it would only
// hold the window (or, for /dev/zero, exhaust memory).
inline constexpr std::int64_t kMaxSampleFileBytes = std::int64_t{1024} * 1024;

// A whole regular file in. Anything else (a FIFO would hold the window for ever, a device
// never ends) is refused before it is read, and so is a file over kMaxSampleFileBytes.
std::optional<FileError> readWholeFile(const QString& path, std::string& content);

// A regular file is written beside itself and put in place only once everything is on disk,
// so a failed save never destroys what was there; it keeps the permission bits of the file it
// replaces, a symbolic link keeps pointing at it, and the folder is synced so that the new
// name survives a power cut. A device (say a printer's /dev/lp0, or /dev/full) is written
// directly: it cannot be replaced, and must not be. A FIFO or socket is refused.
// `pipes` says what to do with a FIFO: the window refuses it (no one may be reading, and the
// window would hang), a command line writes into it as a shell redirection would, waiting for
// its reader (--output). WriteIntoNoWait never waits long, for what comes after the real work
// (--log, after the receipt): a FIFO is written only where a reader has it open already, and
// a write to a FIFO or a device that is not taken within a few seconds fails.
enum class Pipes { Refuse, WriteInto, WriteIntoNoWait };
std::optional<FileError> writeWholeFile(const QString& path, const std::string& content,
                                        Pipes pipes = Pipes::Refuse);

// The same write in two steps, for a file that keeps the outcome of other work: open() looks
// at the target and takes it before the work begins, so that a target that will not do is
// refused before anything is done (--log, before the port is opened), and commit() writes the
// content once the work is over. For a regular file, open() asks whether its folder would
// take a replacement and whether its owner could be kept, and commit() makes the replacement
// beside it, as above, and puts it in place: a command killed before its commit leaves
// nothing behind. A device or a FIFO is opened by open(), which writes nothing to it, to see
// that it takes anything at all (/dev/full does not). A descriptor of the program's own named
// as a file (/dev/stdout, /dev/fd/N, /proc/self/fd/N) that is a regular file or a socket is
// written through as it stands, appending where it appends (`--log /dev/stdout >> h.log`).
// Destroyed before its commit, it leaves everything as it was.
class PreparedWrite {
  public:
    PreparedWrite();
    ~PreparedWrite();
    PreparedWrite(const PreparedWrite&) = delete;
    PreparedWrite& operator=(const PreparedWrite&) = delete;

    std::optional<FileError> open(const QString& path, Pipes pipes = Pipes::Refuse);
    // Once, after a successful open().
    std::optional<FileError> commit(const std::string& content);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether both names lead to the same file, through symbolic or hard links; false where
// either is not there.
bool sameFile(const QString& a, const QString& b);

} // namespace services
