#include "windowmain.h"

#include "Unit1.h"

#include "cli/cli.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

int chekprintWindow(int argc, char* argv[]) {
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
    gui::TForm1 form;
    // SIGTERM and the like close the window as its close button does: after the job.
    gui::finishJobsOnTermination(form);
    form.show();
    // A file given at start (a double click in a file manager) loads once the window is up,
    // so that a message about it has the window to stand on. (On Windows the arguments are
    // read from the application, so only once it exists.)
    if (const QString file = cli::windowFile(cli::arguments(argc, argv).mid(1)); !file.isEmpty())
        QTimer::singleShot(0, &form, [&form, file] { form.loadFile(file); });
    return QApplication::exec();
}
