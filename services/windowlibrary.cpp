/*
 * Looks at a shared library on Linux before it is loaded and reports the first thing found wrong
 * with it. The checks run from the outside in: open the file, see that it is a regular one,
 * compare its ELF header with the running program's, then work out from its tables how long it
 * must be. Each step relies on the ones before it, so their order matters. On other systems it
 * reports no fault.
 */
#include "windowlibrary.h"

#include "files.h"

#include <QByteArray>

#ifdef __linux__
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace services {

#ifdef __linux__
namespace {

WindowLibrary fault(WindowLibrary::Fault kind, const std::string& path) {
    WindowLibrary w;
    w.fault = kind;
    w.path = fromNativeBytes(QByteArray::fromStdString(path));
    return w;
}

// Reads exactly `size` bytes at `offset`, or fails.
bool readAt(int fd, void* to, std::size_t size, off_t offset) {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        // A signal that interrupts the read is no failure: the same bytes are asked for again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before `size` bytes were read, which fails as an error does.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The running program's own ELF header: the library must be of the same kind of machine.
bool ownHeader(ElfW(Ehdr) & own) {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && readAt(fd, &own, sizeof own, 0);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace
#endif

WindowLibrary checkWindowLibrary(const std::string& path) {
#ifdef __linux__
    using Fault = WindowLibrary::Fault;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the calls below may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            // A link left behind by a moved or half-removed install is found, not missing.
            struct stat link = {};
            // open() follows links and lstat() does not, so a link seen here is one whose target
            // could not be reached.
            if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                WindowLibrary w = fault(Fault::DanglingLink, path);
                std::string to(static_cast<std::size_t>(PATH_MAX), '\0');
                const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
                // readlink() adds no terminating zero and returns the length; if it fails, `why`
                // stays empty.
                to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
                w.why = fromNativeBytes(QByteArray::fromStdString(to));
                return w;
            }
            return fault(Fault::Missing, path);
        }
        WindowLibrary w = fault(Fault::Unreadable, path);
        w.why = QString::fromLocal8Bit(std::strerror(error));
        return w;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fault(Fault::NotRegularFile, path);
    const auto size = static_cast<std::int64_t>(st.st_size);
    const auto truncated = [&](std::int64_t needed) {
        WindowLibrary w = fault(Fault::Truncated, path);
        w.size = size;
        w.needed = needed;
        return w;
    };

    ElfW(Ehdr) header{};
    static constexpr unsigned char kMagic[] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};
    // Too short for the identification bytes, so only as much of the magic as is there is
    // compared: a file of just its first two bytes is Truncated, an empty one NotElf.
    if (size < static_cast<std::int64_t>(EI_NIDENT)) {
        const bool elfSoFar =
            readAt(fd, &header, static_cast<std::size_t>(size), 0) &&
            std::memcmp(header.e_ident, kMagic,
                        std::min<std::size_t>(sizeof kMagic, static_cast<std::size_t>(size))) == 0;
        return size > 0 && elfSoFar ? truncated(sizeof header) : fault(Fault::NotElf, path);
    }
    if (!readAt(fd, header.e_ident, EI_NIDENT, 0) ||
        std::memcmp(header.e_ident, kMagic, sizeof kMagic) != 0)
        return fault(Fault::NotElf, path);
    ElfW(Ehdr) own{};
    if (!ownHeader(own))
        return {}; // nothing to compare with: the loader alone decides
    // Word size and byte order come first, because the layout of the remaining header fields
    // depends on them.
    if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != own.e_ident[EI_DATA])
        return fault(Fault::OtherSystem, path);
    if (size < static_cast<std::int64_t>(sizeof header) || !readAt(fd, &header, sizeof header, 0))
        return truncated(sizeof header);
    // The entry size must match too, as the program headers are read below straight into an array
    // of this program's own type.
    if (header.e_type != ET_DYN || header.e_machine != own.e_machine ||
        header.e_phentsize != sizeof(ElfW(Phdr)))
        return fault(Fault::OtherSystem, path);

    // Every segment the loader maps, and the tables, must lie inside the file: a page mapped
    // past its end is a SIGBUS when it is touched.
    std::int64_t needed = static_cast<std::int64_t>(header.e_phoff) +
                          std::int64_t{header.e_phnum} * header.e_phentsize;
    // An offset of zero means that there is no section header table.
    if (header.e_shoff != 0)
        needed = std::max(needed, static_cast<std::int64_t>(header.e_shoff) +
                                      std::int64_t{header.e_shnum} * header.e_shentsize);
    // Checked before the program headers are read, so that a table cut off is reported with the
    // length it needs.
    if (needed > size)
        return truncated(needed);
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)),
                static_cast<off_t>(header.e_phoff)))
        return truncated(needed);
    for (const ElfW(Phdr) & s : segments) {
        // Counts p_filesz, not p_memsz, because zero-filled memory takes no room in the file. A
        // segment at offset 8192 with 1000 bytes needs a file of 9192.
        if (s.p_type == PT_LOAD || s.p_type == PT_DYNAMIC)
            needed = std::max(needed, static_cast<std::int64_t>(s.p_offset + s.p_filesz));
    }
    if (needed > size)
        return truncated(needed);
    return {};
#else
    // Windows checks an image before it maps it, and says why it will not load.
    (void)path;
    return {};
#endif
}

} // namespace services
