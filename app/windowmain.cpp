#include "windowmain.h"

#include "Unit1.h"
#include "appearance.h"
#include "controlsreport.h"
#include "termination.h"

#include "cli/cli.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {

// The program's windows already open on this display, as the lock each of them holds: the
// first free one is this window's, and a window opened while others are open (two files
// opened one after the other) stands that many steps down and right of them.
int takeWindowSlot(std::unique_ptr<QLockFile>& held) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    display.replace(u'/', u'_');
    constexpr int kSlots = 8;
    for (int slot = 0; slot < kSlots; ++slot) {
        auto lock = std::make_unique<QLockFile>(
            QStringLiteral("%1/chekprint-window%2-%3.lock").arg(folder, display).arg(slot));
        // Held as long as the window is open, however long: stale only once its program is gone.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            held = std::move(lock);
            return slot;
        }
    }
    return kSlots;
}

// On a Wayland desktop the window goes through its X server (XWayland, there by default on
// GNOME and KDE) unless the user names a platform: there the desktop draws the title bar, as
// the window asks, without a maximise button (Qt's own title bar on Wayland always has one),
// and the program places the preview and the log beside the window, which a Wayland client
// cannot do. On Windows the layout's faces (MS Sans Serif, Fixedsys) are bitmap fonts, which
// only GDI draws: Qt's DirectWrite font engine, its default since Qt 6.8, knows none of them.
// So GDI draws, unless the user names a platform.
void choosePlatform() {
#if defined(_WIN32)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=gdi");
#elif !defined(__APPLE__)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
#endif
}

} // namespace

int chekprintWindow(int argc, char* argv[]) {
    choosePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chekprint"));
    gui::useSystemFaces();
    // The operator reads Russian whatever the system's language: Qt's own texts too (file
    // dialog, message box buttons).
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    QTranslator qtTexts;
    if (qtTexts.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(gui::programIcon());
    gui::TForm1 form;
    std::unique_ptr<QLockFile> slotLock;
    if (const int slot = takeWindowSlot(slotLock); slot > 0) {
        constexpr int kStep = 32;
        form.move(form.pos() + QPoint(kStep, kStep) * slot);
    }
    // SIGTERM and the like close the window as its close button does: after the job.
    gui::finishJobsOnTermination(form);
    gui::reportControlsIfAsked(form);
    form.show();
    // A file given at start (a double click in a file manager) loads once the window is up,
    // so that a message about it has the window to stand on. (On Windows the arguments are
    // read from the application, so only once it exists.)
    if (const QString file = cli::windowFile(cli::arguments(argc, argv).mid(1)); !file.isEmpty())
        QTimer::singleShot(0, &form, [&form, file] { form.loadFile(file); });
    return QApplication::exec();
}
