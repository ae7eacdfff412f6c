#pragma once

#include "print/linkerror.h"

#include <QString>
#include <QTest>

#include <algorithm>
#include <initializer_list>

// The port's failures of every kind, as one table for the messages' test and the window's: the
// port's error (on /dev/ttyS3, system error 71 "Protocol error", the holder minicom where its
// PID is given) and the status sentence the operator reads, the fixed sentence before the
// reason. Columns: opened (the failure came once the port was open, in part 1), kind, group,
// holderPid, status.
struct LinkFailureRow {
    const char* name;
    bool opened;
    print::LinkError::Kind kind;
    const char* group;
    int holderPid;
    const char* reason;
};

using LinkKind = print::LinkError::Kind;
inline constexpr LinkFailureRow kLinkFailures[] = {
    {"no port name", false, LinkKind::NoPortName, "", 0,
     "Порт не указан: выберите его в списке «СОМ порт»."},
    {"not found", false, LinkKind::NotFound, "", 0,
     "Устройства /dev/ttyS3 нет, и других портов не найдено: проверьте, подключён ли кабель "
     "принтера."},
    {"no permission, group dialout", false, LinkKind::AccessDenied, "dialout", 0,
     "Нет доступа к /dev/ttyS3: добавьте пользователя в группу dialout (sudo usermod -aG dialout "
     "$USER) и войдите в систему заново."},
    {"no permission, no group", false, LinkKind::AccessDenied, "", 0,
     "Нет доступа к /dev/ttyS3: попросите администратора дать права на это устройство."},
    {"busy, holder 4242 minicom", false, LinkKind::Busy, "", 4242,
     "Порт /dev/ttyS3 занят программой minicom (PID 4242): закройте её и повторите печать."},
    {"busy, holder unknown", false, LinkKind::Busy, "", 0,
     "Порт /dev/ttyS3 занят другой программой: закройте её и повторите печать."},
    {"busy or denied (a COM port on Windows)", false, LinkKind::BusyOrDenied, "", 0,
     "Порт /dev/ttyS3 занят другой программой или закрыт для этого пользователя: закройте "
     "программу, которая его держит, и повторите печать."},
    {"not a serial port", false, LinkKind::NotSerialPort, "", 0,
     "/dev/ttyS3 — не последовательный порт (файл, папка или канал): укажите порт принтера."},
    {"a console", false, LinkKind::NotAPrinter, "", 0,
     "/dev/ttyS3 — консоль или терминал, а не принтер: укажите порт принтера."},
    {"the system's console", false, LinkKind::SystemConsole, "", 0,
     "/dev/ttyS3 — консоль системы: в неё пишет свои сообщения ядро, и чек ушёл бы туда, а не в "
     "принтер. Укажите порт принтера."},
    {"gone while opening", false, LinkKind::Gone, "", 0,
     "Устройство /dev/ttyS3 отключилось: проверьте кабель и питание принтера."},
    {"system error 71", false, LinkKind::System, "", 0,
     "Порт /dev/ttyS3: Protocol error (код 71)."},
    {"gone while sending", true, LinkKind::Gone, "", 0,
     "Устройство /dev/ttyS3 отключилось: проверьте кабель и питание принтера."},
    {"write timed out", true, LinkKind::WriteTimedOut, "", 0,
     "Принтер не принимает данные: проверьте, включён ли он и есть ли бумага."},
};

// The error a row stands for.
inline print::LinkError linkFailure(int kind, const QString& group, int holderPid) {
    print::LinkError error;
    error.kind = static_cast<print::LinkError::Kind>(kind);
    error.code = 71;
    error.systemMessage = "Protocol error";
    error.path = "/dev/ttyS3";
    error.group = group.toStdString();
    error.holderPid = holderPid;
    error.holderCommand = "minicom";
    return error;
}

// The table's columns and rows: all of them, or only those named.
inline void addLinkFailureRows(std::initializer_list<const char*> only = {}) {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("holderPid");
    QTest::addColumn<QString>("status");
    const QString refused = QStringLiteral("Невозможно подключить СОМ порт. ");
    const QString failed =
        QStringLiteral("Сбой передачи на СОМ порт (1 часть), чек не напечатан. ");
    for (const LinkFailureRow& row : kLinkFailures) {
        if (only.size() > 0 && std::none_of(only.begin(), only.end(), [&](const char* n) {
                return qstrcmp(n, row.name) == 0;
            }))
            continue;
        QTest::newRow(row.name) << row.opened << int(row.kind) << QString::fromUtf8(row.group)
                                << row.holderPid
                                << (row.opened ? failed : refused) + QString::fromUtf8(row.reason);
    }
}
