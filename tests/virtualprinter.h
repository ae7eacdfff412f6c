#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// The virtual printer (tools/virtual_printer.cpp) for one receipt, keeping what it receives in
// `stream`, started with `options` (how it answers, the link it makes) and back once it says
// the port it waits on: that port, or nothing where it did not start or said nothing in 5 s.
inline QString startVirtualPrinter(QProcess& printer, const QString& stream,
                                   const QStringList& options = {}) {
    printer.start(QStringLiteral(VIRTUAL_PRINTER),
                  QStringList{QStringLiteral("--count"), QStringLiteral("1"),
                              QStringLiteral("--stream"), stream} +
                      options);
    if (!printer.waitForStarted(5000))
        return {};
    QDeadlineTimer deadline(5000);
    while (!printer.canReadLine() && printer.state() == QProcess::Running && !deadline.hasExpired())
        printer.waitForReadyRead(100);
    return QString::fromUtf8(printer.readLine()).trimmed().section(QStringLiteral(": "), 1);
}
