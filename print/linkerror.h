#pragma once

#include <string>

namespace print {

// Why the serial line failed, as data: the window and the command line turn it into the
// operator's sentence. `code` is the system's own (errno, or GetLastError() on Windows).
struct LinkError {
    enum class Kind {
        None,
        NoPortName,   // the port box was empty
        NotFound,     // no such device
        AccessDenied, // the user may not open the device
        Busy,         // another program holds the port
        // Windows answers "access denied" alike for a COM port another program holds and for
        // one this user may not open: which of the two, it does not tell.
        BusyOrDenied,
        NotSerialPort, // a file, a folder, a pipe, a device that is no terminal
        NotAPrinter,   // a terminal that is a console or a session, never a printer
        SystemConsole, // the device the kernel writes its console to (a serial console)
        Gone,          // the device went away (unplugged, hung up)
        WriteTimedOut, // the printer took no byte within the output time-out
        Closed,        // used while the port was not open
        System,        // any other failure: see `code` and `systemMessage`
    };

    Kind kind = Kind::None;
    int code = 0;
    std::string path;          // the device that was tried
    std::string group;         // AccessDenied: the group that may use the device, if known
    long holderPid = 0;        // Busy: the process holding the port, if the system shows it
    std::string holderCommand; // Busy: that process's command
    // Busy: the device refused the open as held exclusively, yet no program was seen holding
    // it. A program that ended without releasing it leaves it so (killed during a job, its
    // exclusive mode stays on a pseudo-terminal until the line's other end closes).
    bool exclusiveLeft = false;
    long farEndPid = 0;        // exclusiveLeft: the program holding the line's other end, if seen
    std::string farEndCommand; // exclusiveLeft: that program's command
    std::string systemMessage; // the system's text for `code`, UTF-8

    explicit operator bool() const { return kind != Kind::None; }
};

// The one place where the systems' error codes become kinds. Both tables build everywhere,
// so each is tested on any machine.
LinkError::Kind kindFromErrno(int error);
LinkError::Kind kindFromWin32(unsigned long error);

} // namespace print
