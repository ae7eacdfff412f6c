#pragma once

// What the Unix port finds out about a device before it takes it: what kind of terminal it
// is and who else holds it. Used by serialport_unix.cpp alone.

#include "linkerror.h"

#include <string>
#include <sys/stat.h>

namespace print {

// errno as the line's failure, with the system's text.
LinkError linkErrorFromErrno(int error, const std::string& path);

// The caller's own terminal, the console, the pseudo-terminal multiplexer or a virtual console:
// never a printer.
bool isConsoleOrMultiplexer(dev_t rdev);
// The K of /dev/pts/K, or -1 for a device that is no pseudo-terminal.
long ptsIndex(dev_t rdev);
// One of the devices the kernel writes its console to, as `consoleList` names them (Linux's
// /sys/class/tty/console/active: "tty0 ttyS0", names under /dev).
bool isActiveConsole(dev_t rdev, const std::string& consoleList);
// A terminal that some process has as its controlling terminal: a session, never a printer.
bool isSessionTerminal(dev_t rdev);
// Another process with the device open, other than the maker of its pseudo-terminal pair; 0
// for none.
long descriptorHolder(dev_t rdev);
// The process holding the master of this pseudo-terminal: the line's other end; 0 for none
// seen, or a device that is no pseudo-terminal.
long farEndHolder(dev_t rdev);
// A process's command line as one line of text, short enough for a status line.
std::string commandOf(long pid);
// The device is held: by whom, where the system shows it. `exclusive`: the open itself was
// refused (TIOCEXCL), so where nobody is seen holding it, its exclusive mode was left behind.
LinkError busyError(const std::string& path, const struct stat& node, bool exclusive = false);
// The device may not be opened by this user: the group that may, where joining it would help.
LinkError accessError(int error, const std::string& path, const struct stat& node);

} // namespace print
