// The window with its preview and its exchange log open, on whatever platform QT_QPA_PLATFORM
// names (tests/wayland_end.sh runs it under weston): SIGTERM closes the window as its close
// button does, and the program must end, companions and all. Exit 0 once the event loop has
// ended; 1 where it is still running 10 s after the signal.

#include "app/Unit1.h"
#include "app/termination.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    gui::TForm1 form;
    gui::finishJobsOnTermination(form);
    form.show();
    QTimer::singleShot(0, &form, [&form] {
        form.N4Click();
        form.N5Click();
        // Once both are up, as the operator sees them.
        QTimer::singleShot(500, [] { std::raise(SIGTERM); });
    });
    QTimer::singleShot(10500, [] {
        std::fputs("FAIL: the program still runs 10 s after SIGTERM\n", stderr);
        std::_Exit(1);
    });
    return QApplication::exec();
}
