#pragma once

#include <QStandardPaths>
#include <QString>
#include <QStringList>

// How to run a program as "nobody": runuser or setpriv, or nothing where neither is there.
inline QStringList asNobody() {
    const QStringList sbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                              QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"), sbin);
    if (!runuser.isEmpty())
        return {runuser, QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")};
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"), sbin);
    if (!setpriv.isEmpty())
        return {setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                QStringLiteral("--clear-groups")};
    return {};
}
