#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace services {

// Why the window's library, chekprint-window, cannot be used, as data; services/messages_cli.cpp
// says it. A library cut short (a disk that filled up during an install, a copy broken off)
// would be mapped all the same and end the program with SIGBUS where a missing page is first
// touched, so the file is looked at before it is loaded.
struct WindowLibrary {
    enum class Fault {
        None,
        Missing,        // not there, in any place looked at
        DanglingLink,   // a symbolic link to a file that is not there: `why` where it points
        NotRegularFile, // a folder, a device
        Unreadable,     // it cannot be opened: `why`
        NotElf,         // no ELF header: no library at all
        OtherSystem,    // a library for another processor, word size or byte order, or none
        Truncated,      // shorter (`size`) than its own headers say it is (`needed`)
        WillNotLoad,    // the system's loader refused it: `why`
        NoEntry,        // another library under that name: it has no entry for the window
    };
    Fault fault = Fault::None;
    QString path; // the file found, or the place it was looked for
    std::int64_t size = 0;
    std::int64_t needed = 0;
    QString why;

    explicit operator bool() const { return fault != Fault::None; }
};

// What is wrong with the file at `path` (bytes, as the system has the name) as a library this
// program can load, or nothing. On Linux its ELF header is read: the kind, the processor, and
// whether the file holds every segment and table its headers name. Elsewhere only whether it
// is there.
WindowLibrary checkWindowLibrary(const std::string& path);

} // namespace services
