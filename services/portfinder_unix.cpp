// The serial ports of a Linux machine: what Qt's enumeration finds (udev's view of each device),
// and udev's stable names for them.
#include "portfinder.h"

#include "print/serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <unistd.h>

namespace services {

QList<FoundPort> knownPorts() {
    QList<SystemPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString device = info.systemLocation();
        // access(), not the mode bits: it answers for this user with all of its groups.
        const bool mayOpen = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
        ports.append({device,
                      describePort(info.manufacturer(), info.description(),
                                   info.hasVendorIdentifier() ? info.vendorIdentifier() : 0,
                                   info.hasProductIdentifier() ? info.productIdentifier() : 0,
                                   info.serialNumber()),
                      mayOpen, print::isSystemConsole(QFile::encodeName(device).toStdString())});
    }
    // udev's stable names: the same adapter keeps its name across re-plugging, while ttyUSB0
    // may come back as ttyUSB1.
    QList<PortLink> links;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty())
            links.append({link.absoluteFilePath(), target});
    }
    return mergePorts(ports, links);
}

} // namespace services
