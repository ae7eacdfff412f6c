#pragma once

#include "fakelink.h"

#include "cli/cli.h"
#include "services/portfinder.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One run of the command line in this process, against a fake port: what the program would
// write to standard output and standard error, and its exit status.
struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

inline CliRun runCli(const QStringList& args, FakeLink& link,
                     const QList<services::FoundPort>& ports = {{QStringLiteral("COM1"), {}}}) {
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::Context c;
    c.out = &out;
    c.err = &err;
    c.link = &link;
    c.pause = link.pause();
    c.clock = link.clock(); // the times of the bytes that come are the link's
    c.ports = [ports] { return ports; };
    CliRun r;
    r.status = cli::run(args, c);
    r.out = out.data();
    r.err = QString::fromUtf8(err.data());
    return r;
}
