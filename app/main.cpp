#include "windowmain.h"

#include "cli/cli.h"
#include "services/files.h"
#include "services/messages.h"
#include "services/windowlibrary.h"

#include "print/serialport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
UINT consoleCodePage = 0; // the parent console's output code page, put back at exit

void restoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePage);
}

// The program is built for the Windows subsystem, so it has no console of its own: the command
// line writes to the console it was started from, where its output or its error is not
// redirected (a failure of "--dump x.chek > x.bin" must still be read); and the byte stream
// must pass without CR being put before each LF.
void useParentConsole() {
    const auto redirected = [](DWORD which) {
        return GetFileType(GetStdHandle(which)) != FILE_TYPE_UNKNOWN;
    };
    const auto console = [](DWORD which) {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(which), &mode) != 0;
    };
    const bool outRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected(STD_ERROR_HANDLE);
    bool attached = false;
    if ((!outRedirected || !errRedirected) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outRedirected)
            std::freopen("CONOUT$", "w", stdout);
        if (!errRedirected)
            std::freopen("CONOUT$", "w", stderr);
        attached = true;
    }
    // The texts are UTF-8; a console shows bytes in its own code page (866 on a Russian
    // system), so it is switched for the command's length and given back at exit. The console
    // may also come as the handles themselves (wine's cmd hands them on), not only attached.
    if (attached || console(STD_OUTPUT_HANDLE) || console(STD_ERROR_HANDLE)) {
        consoleCodePage = GetConsoleOutputCP();
        if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            std::atexit(restoreConsoleCodePage);
    }
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
#endif

#ifndef _WIN32
// A standard descriptor that the caller closed (a daemon, cron, "<&- >&-") would be given to
// the next file opened, the serial port among them, and a status line written to standard
// output would reach the printer in the middle of the receipt. /dev/null, opened for reading
// only, holds the place, and a write to it still fails, so the command still ends with 74.
void holdStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDONLY); // the lowest free descriptor: this one
    }
}
#endif

int commandLine(int argc, char* argv[]) {
#ifdef _WIN32
    useParentConsole();
#else
    // A reader that has gone away (chekprint --dump x | head -c 1) is a failed write, ended
    // with 74 and its message, not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // QtCore only: no platform plugin is loaded and no display is needed.
    const QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    // On the descriptors, not on stdio's buffers, so that a failed write (a full disk, a
    // closed pipe) is seen at once and ends the command with its status.
    out.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(fileno(stderr), QIODevice::WriteOnly | QIODevice::Unbuffered);
    print::SerialPort port;
    cli::Context context;
    context.out = &out;
#ifdef _WIN32
    // _isatty() is true for any character device, NUL included; only a console has a mode.
    DWORD consoleMode = 0;
    context.outIsTerminal = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode) != 0;
#else
    context.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
#endif
    context.err = &err;
    context.link = &port;
    context.pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    return cli::run(cli::arguments(argc, argv).mid(1), context);
}

#if !defined(_WIN32) && !defined(__APPLE__)
// Without a display Qt aborts, in English, advising to reinstall; over SSH the operator reads
// what is missing instead, and which commands need no window.
bool noDisplay() {
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    return unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}
#endif

// The window's library: beside the program (a build folder, Windows), else where the package
// puts it (CHEK_WINDOW_DIR, relative to the program's folder).
#ifdef _WIN32
// Wide, so that a folder named in any language is found.
using NativePath = std::wstring;
#define CHEK_NATIVE(s) L"" s

NativePath programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const NativePath p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

QString shown(const NativePath& path) {
    return QString::fromStdWString(path);
}
#else
using NativePath = std::string;
#define CHEK_NATIVE(s) s

NativePath programFolder() {
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const NativePath p = n > 0 ? NativePath(path, static_cast<std::size_t>(n)) : NativePath();
    return p.substr(0, p.find_last_of('/') + 1);
}

QString shown(const NativePath& path) {
    return services::fromNativeBytes(QByteArray::fromStdString(path));
}
#endif

// The first of the places that holds the library is the one used: a library found there that
// will not do is reported with its own name and what is wrong with it, never passed over for
// another, nor said to be missing.
int openWindow(int argc, char* argv[]) {
    using Fault = services::WindowLibrary::Fault;
    const NativePath folder = programFolder();
    const NativePath candidates[] = {folder + CHEK_NATIVE(CHEK_WINDOW_MODULE),
                                     folder + CHEK_NATIVE(CHEK_WINDOW_DIR) + CHEK_NATIVE("/") +
                                         CHEK_NATIVE(CHEK_WINDOW_MODULE)};
    services::WindowLibrary problem;
    problem.fault = Fault::Missing;
    problem.path = QDir::cleanPath(shown(candidates[1])); // where the package puts it
    for (const NativePath& path : candidates) {
        const auto found = [&](Fault fault, const QString& why = {}) {
            problem = {};
            problem.fault = fault;
            problem.path = QDir::cleanPath(shown(path));
            problem.why = why;
        };
#ifdef _WIN32
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
            found(Fault::WillNotLoad, QStringLiteral("код %1").arg(::GetLastError()));
            break;
        }
        const auto entry = reinterpret_cast<ChekprintWindow>(
            reinterpret_cast<void*>(::GetProcAddress(module, kWindowEntry)));
#else
        // Looked at before it is mapped: a file cut short would end the program with SIGBUS.
        if (services::WindowLibrary checked = services::checkWindowLibrary(path)) {
            if (checked.fault == Fault::Missing)
                continue;
            problem = checked;
            problem.path = QDir::cleanPath(problem.path);
            break;
        }
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) { // a Qt missing, a symbol not found
            found(Fault::WillNotLoad, QString::fromLocal8Bit(::dlerror()));
            break;
        }
        const auto entry = reinterpret_cast<ChekprintWindow>(::dlsym(module, kWindowEntry));
#endif
        if (!entry) {
            found(Fault::NoEntry, QString::fromLatin1(kWindowEntry));
            break;
        }
        return entry(argc, argv);
    }
    std::fputs((QStringLiteral("chekprint: ") + texts::windowUnusable(problem) + u'\n')
                   .toUtf8()
                   .constData(),
               stderr);
    return cli::kUnavailable;
}

int window(int argc, char* argv[]) {
#ifndef _WIN32
    // A display that has gone away mid-job is a failed write on its socket, which Qt takes as
    // the connection lost once the job is done, not a death by SIGPIPE in the middle of the
    // receipt.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#if !defined(_WIN32) && !defined(__APPLE__)
    if (noDisplay()) {
        std::fputs(
            (QStringLiteral("chekprint: ") + texts::noDisplay() + u'\n').toUtf8().constData(),
            stderr);
        return cli::kUnavailable;
    }
#endif
    return openWindow(argc, argv);
}

} // namespace

int main(int argc, char* argv[]) {
#ifndef _WIN32
    holdStandardDescriptors();
#endif
    // Decided before any Qt application exists: only the window may need a display.
    if (cli::wantsWindow(argc, argv))
        return window(argc, argv);
    return commandLine(argc, argv);
}
