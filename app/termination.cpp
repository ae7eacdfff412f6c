#include "termination.h"

#include "Unit1.h"

#ifndef _WIN32
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace gui {

#ifndef _WIN32
namespace {

int signalled[2] = {-1, -1}; // the handler writes to [0], the window's thread reads [1]

void onSignal(int) {
    const char byte = 1;
    (void)!::write(signalled[0], &byte, 1); // all a handler may safely do
}

} // namespace

void finishJobsOnTermination(TForm1& form) {
    if (signalled[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalled) != 0)
        return;
    // A handler that finds the pair full must not block: one byte waiting is enough.
    for (const int fd : signalled) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(signalled[1], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        char byte = 0;
        (void)!::read(signalled[1], &byte, 1);
        form.close(); // after the job, if one runs
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
#else
void finishJobsOnTermination(TForm1& /*form*/) {}
#endif

} // namespace gui
