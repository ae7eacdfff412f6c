// The serial ports of a Linux machine, as the kernel lists them in /sys, and udev's stable
// names for them. Read straight from /sys: no library is loaded to list them, and no port is
// opened to find out whether it is one.
#include "portfinder.h"

#include "print/serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace services {

namespace {

// One line of a /sys attribute, empty where there is none.
QString attribute(const QString& folder, const QString& name) {
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

// The USB device a tty's device belongs to (the folder with its idVendor), from the device's
// own folder up; empty for a port on no USB.
QString usbDeviceOf(const QString& device) {
    QString folder = QFileInfo(device).canonicalFilePath();
    for (int up = 0; up < 8 && folder.count(u'/') > 1; ++up) {
        if (QFileInfo::exists(folder + QStringLiteral("/idVendor")))
            return folder;
        folder = QFileInfo(folder).path();
    }
    return {};
}

} // namespace

QList<SystemPort> systemPortsOf(const QString& ttyClass, const QString& devices) {
    QList<SystemPort> ports;
    const QDir ttys(ttyClass);
    for (const QString& name : ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString tty = ttys.filePath(name);
        const QString device = tty + QStringLiteral("/device");
        // A virtual terminal or a pseudo-terminal has no device behind it.
        if (!QFileInfo(device).exists())
            continue;
        // A UART's slot that the kernel found no UART in (ttyS1 to ttyS31 on most PCs).
        if (attribute(tty, QStringLiteral("type")) == u'0')
            continue;
        const QString path = devices + u'/' + name;
        const QByteArray native = QFile::encodeName(path);
        QString description;
        if (const QString usb = usbDeviceOf(device); !usb.isEmpty()) {
            bool ok = false;
            const int vendor = attribute(usb, QStringLiteral("idVendor")).toInt(&ok, 16);
            const int product = attribute(usb, QStringLiteral("idProduct")).toInt(&ok, 16);
            description = describePort(attribute(usb, QStringLiteral("manufacturer")),
                                       attribute(usb, QStringLiteral("product")), vendor, product,
                                       attribute(usb, QStringLiteral("serial")));
        }
        // access(), not the mode bits: it answers for this user with all of its groups.
        ports.append({path, description, ::access(native.constData(), R_OK | W_OK) == 0,
                      print::isSystemConsole(native.toStdString())});
    }
    return ports;
}

QList<FoundPort> knownPorts() {
    const QList<SystemPort> ports =
        systemPortsOf(QStringLiteral("/sys/class/tty"), QStringLiteral("/dev"));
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
