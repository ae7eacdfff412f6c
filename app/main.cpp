#include "windowmain.h"

#include "main_p.h"

#include "cli/cli.h"
#include "services/messages.h"
#include "services/windowlibrary.h"

#include "print/serialport.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <thread>

// The program: the command line, or the window's library loaded to open a window. What each
// system does its own way is in main_unix.cpp and main_win.cpp.

namespace {

int commandLine(int argc, char* argv[]) {
    start::prepareCommandLine();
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
    context.outIsTerminal = start::outputIsTerminal();
    context.err = &err;
    context.link = &port;
    context.pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    return cli::run(cli::arguments(argc, argv).mid(1), context);
}

void sayUnavailable(const QString& why) {
    std::fputs((QStringLiteral("chekprint: ") + why + u'\n').toUtf8().constData(), stderr);
}

// The first of the places that holds the library is the one used: a library found there that
// will not do is reported with its own name and what is wrong with it, never passed over for
// another, nor said to be missing.
int window(int argc, char* argv[]) {
    using Fault = services::WindowLibrary::Fault;
    if (!start::prepareWindow()) {
        sayUnavailable(texts::noDisplay());
        return cli::kUnavailable;
    }
    services::WindowLibrary problem;
    problem.fault = Fault::Missing;
    problem.path = start::windowLibraryPlace(start::kWindowLibraryPlaces - 1); // the package's
    for (int which = 0; which < start::kWindowLibraryPlaces; ++which) {
        ChekprintWindow entry = nullptr;
        const services::WindowLibrary tried = start::openWindowLibrary(which, entry);
        if (tried.fault == Fault::Missing)
            continue;
        if (!tried && entry)
            return entry(argc, argv);
        problem = tried;
        break;
    }
    sayUnavailable(texts::windowUnusable(problem));
    return cli::kUnavailable;
}

} // namespace

int main(int argc, char* argv[]) {
    start::holdStandardStreams();
    // Decided before any Qt application exists: only the window may need a display.
    if (cli::wantsWindow(argc, argv))
        return window(argc, argv);
    return commandLine(argc, argv);
}
