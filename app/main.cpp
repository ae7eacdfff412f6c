#include "Unit1.h"
#include "cli/cli.h"
#include "services/messages.h"

#include "print/serialport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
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
    const bool outRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected(STD_ERROR_HANDLE);
    if ((!outRedirected || !errRedirected) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outRedirected)
            std::freopen("CONOUT$", "w", stdout);
        if (!errRedirected)
            std::freopen("CONOUT$", "w", stderr);
        // The texts are UTF-8; a console shows bytes in its own code page (866 on a Russian
        // system), so it is switched for the command's length and given back at exit.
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

int window(int argc, char* argv[]) {
#if !defined(_WIN32) && !defined(__APPLE__)
    if (noDisplay()) {
        std::fputs(
            (QStringLiteral("chekprint: ") + texts::noDisplay() + u'\n').toUtf8().constData(),
            stderr);
        return cli::kUnavailable;
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chekprint"));
    // The operator reads Russian whatever the system's language: Qt's own texts too (file
    // dialog, message box buttons).
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    QTranslator qtTexts;
    if (qtTexts.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    TForm1 form;
    finishJobsOnTermination(form);
    form.show();
    // A file given at start (a double click in a file manager) loads once the window is up,
    // so that a message about it has the window to stand on.
    if (const QString file = cli::windowFile(cli::arguments(argc, argv).mid(1)); !file.isEmpty())
        QTimer::singleShot(0, &form, [&form, file] { form.loadFile(file); });
    return QApplication::exec();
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
