#include "main_p.h"

#include "services/files.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace start {

namespace {

// The program's folder, with its last slash.
std::string programFolder() {
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string p = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
    return p.substr(0, p.find_last_of('/') + 1);
}

std::string windowLibraryPath(int which) {
    const std::string folder = programFolder();
    return which == 0 ? folder + CHEK_WINDOW_MODULE
                      : folder + CHEK_WINDOW_DIR + "/" + CHEK_WINDOW_MODULE;
}

} // namespace

// A standard descriptor that the caller closed (a daemon, cron, "<&- >&-") would be given to
// the next file opened, the serial port among them, and a status line written to standard
// output would reach the printer in the middle of the receipt. /dev/null, opened for reading
// only, holds the place, and a write to it still fails, so the command still ends with 74.
void holdStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDONLY); // the lowest free descriptor: this one
    }
}

// A reader that has gone away (chekprint --dump x | head -c 1) is a failed write, ended with 74
// and its message, not a death by SIGPIPE.
void prepareCommandLine() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool outputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// A display that has gone away mid-job is a failed write on its socket, which Qt takes as the
// connection lost once the job is done, not a death by SIGPIPE in the middle of the receipt.
// Without a display Qt aborts, in English, advising to reinstall; over SSH the operator reads
// what is missing instead, and which commands need no window.
bool prepareWindow() {
    std::signal(SIGPIPE, SIG_IGN);
#ifdef __APPLE__
    return true;
#else
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    return !(unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY"));
#endif
}

QString windowLibraryPlace(int which) {
    return QDir::cleanPath(
        services::fromNativeBytes(QByteArray::fromStdString(windowLibraryPath(which))));
}

services::WindowLibrary openWindowLibrary(int which, ChekprintWindow& entry) {
    using Fault = services::WindowLibrary::Fault;
    const std::string path = windowLibraryPath(which);
    // Looked at before it is mapped: a file cut short would end the program with SIGBUS.
    if (services::WindowLibrary checked = services::checkWindowLibrary(path)) {
        checked.path = QDir::cleanPath(checked.path);
        return checked;
    }
    services::WindowLibrary result;
    result.path = windowLibraryPlace(which);
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) { // a Qt missing, a symbol not found
        result.fault = Fault::WillNotLoad;
        result.why = QString::fromLocal8Bit(::dlerror());
        return result;
    }
    entry = reinterpret_cast<ChekprintWindow>(::dlsym(module, kWindowEntry));
    if (!entry) {
        result.fault = Fault::NoEntry;
        result.why = QString::fromLatin1(kWindowEntry);
    }
    return result;
}

} // namespace start
