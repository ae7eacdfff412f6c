#include "portfinder.h"

#include "messages.h"

#include "print/portname.h"

#include <QRegularExpression>

#include <algorithm>

namespace services {

namespace {

// The name the port box lists a device under: the COMn name that opens it, where there is one.
QString listedName(const QString& device) {
    static const QString ttyS = QStringLiteral("/dev/ttyS");
    if (device.startsWith(ttyS)) {
        bool ok = false;
        const int index = device.mid(ttyS.size()).toInt(&ok);
        if (ok && index >= 0 && QString::number(index) == device.mid(ttyS.size()))
            return QStringLiteral("COM%1").arg(index + 1);
    }
    if (const auto n = print::comPortNumber(device.toStdString()))
        return QStringLiteral("COM%1").arg(*n);
    return device;
}

// "ttyUSB2" before "ttyUSB10": runs of digits compare as numbers. (QCollator's numeric mode
// needs ICU, which not every Qt build has.)
bool naturalLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i;
            const qsizetype sj = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            const qulonglong na = a.mid(si, i - si).toULongLong();
            const qulonglong nb = b.mid(sj, j - sj).toULongLong();
            if (na != nb)
                return na < nb;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// What an entry says when its name is not the device itself.
QString withDevice(const QString& device, const QString& description) {
    return description.isEmpty() ? device : device + QStringLiteral(", ") + description;
}

// The entry's description, with the first thing the operator needs to know of it in front.
QString described(const SystemPort& port, const QString& description) {
    if (port.console)
        return withDevice(texts::portIsConsole(), description);
    return port.mayOpen ? description : withDevice(texts::portNoAccess(), description);
}

} // namespace

QString describePort(const QString& manufacturer, const QString& product, int vendorId,
                     int productId, const QString& serialNumber) {
    QStringList parts;
    if (!manufacturer.isEmpty())
        parts << manufacturer;
    // Some drivers give the maker as the product as well.
    if (!product.isEmpty() && product.compare(manufacturer, Qt::CaseInsensitive) != 0)
        parts << product;
    if (vendorId > 0 || productId > 0)
        parts << QStringLiteral("USB %1:%2")
                     .arg(vendorId, 4, 16, QChar(u'0'))
                     .arg(productId, 4, 16, QChar(u'0'));
    if (!serialNumber.isEmpty())
        parts << texts::portSerialNumber(serialNumber);
    return parts.join(QStringLiteral(", "));
}

UsbIdentity usbIdentityOf(const QString& instanceId) {
    UsbIdentity id;
    const auto hex = [&](QLatin1StringView key) {
        const qsizetype at = instanceId.indexOf(key, 0, Qt::CaseInsensitive);
        bool ok = false;
        const int value = at < 0 ? 0 : instanceId.mid(at + key.size(), 4).toInt(&ok, 16);
        return ok ? value : 0;
    };
    id.vendorId = hex(QLatin1StringView("VID_"));
    id.productId = hex(QLatin1StringView("PID_"));
    const QStringList path = instanceId.split(u'\\');
    if (path.size() != 3)
        return id;
    if (path[0].compare(QLatin1StringView("USB"), Qt::CaseInsensitive) == 0) {
        // For a device without a serial number of its own Windows makes one up, with '&' in it.
        if (!path[2].contains(u'&'))
            id.serialNumber = path[2];
    } else if (path[0].compare(QLatin1StringView("FTDIBUS"), Qt::CaseInsensitive) == 0) {
        // FTDI's driver adds the port's letter (A, B, ...) to the chip's serial number.
        const QStringList fields = path[1].split(u'+');
        if (fields.size() == 3 && fields[2].size() > 1)
            id.serialNumber = fields[2].chopped(1);
    }
    return id;
}

QString productOf(const QString& friendlyName, const QString& portName) {
    const QString suffix = QStringLiteral(" (") + portName + u')';
    return friendlyName.endsWith(suffix, Qt::CaseInsensitive) ? friendlyName.chopped(suffix.size())
                                                              : friendlyName;
}

QList<FoundPort> mergePorts(const QList<SystemPort>& ports, const QList<PortLink>& links) {
    QList<FoundPort> fixed;
    for (int n = 1; n <= kFixedPorts; ++n)
        fixed.append({QStringLiteral("COM%1").arg(n), texts::portAbsent(), false});

    struct Entry {
        FoundPort port;
        QString device;
        int com = 0; // n of COMn, 0 for any other name
    };
    QList<Entry> found;
    const auto seen = [&](const QString& name) {
        return std::any_of(found.begin(), found.end(),
                           [&](const Entry& e) { return e.port.name == name; });
    };
    for (const SystemPort& p : ports) {
        const QString name = listedName(p.device);
        const int com = print::comPortNumber(name.toStdString()).value_or(0);
        const QString description =
            described(p, name == p.device ? p.description : withDevice(p.device, p.description));
        if (com >= 1 && com <= kFixedPorts) {
            fixed[com - 1].description = description;
            fixed[com - 1].present = true;
        } else if (!seen(name)) {
            found.append({{name, description, true}, p.device, com});
        }
    }
    std::stable_sort(found.begin(), found.end(), [&](const Entry& a, const Entry& b) {
        if ((a.com > 0) != (b.com > 0))
            return a.com > 0; // COM12 and above before the devices by path
        if (a.com > 0)
            return a.com < b.com;
        return naturalLess(a.port.name, b.port.name);
    });

    QList<FoundPort> list = fixed;
    QList<PortLink> sortedLinks = links;
    std::sort(sortedLinks.begin(), sortedLinks.end(),
              [&](const PortLink& a, const PortLink& b) { return naturalLess(a.link, b.link); });
    // A stable name says where it leads and what the system knows of that device.
    const auto linkEntry = [&](const PortLink& l) {
        SystemPort target{l.target, {}};
        for (const SystemPort& p : ports) {
            if (p.device == l.target)
                target = p;
        }
        return FoundPort{
            l.link,
            described(target, withDevice(QStringLiteral("→ ") + l.target, target.description)),
            true};
    };
    const auto listed = [&](const PortLink& l) {
        return std::any_of(list.begin(), list.end(),
                           [&](const FoundPort& p) { return p.name == l.link; });
    };
    for (const Entry& e : found) {
        list.append(e.port);
        for (const PortLink& l : sortedLinks) {
            if (l.target == e.device && !listed(l))
                list.append(linkEntry(l));
        }
    }
    // A stable name of a COM1..COM11 device, or of one the enumeration missed, comes last.
    for (const PortLink& l : sortedLinks) {
        if (!listed(l))
            list.append(linkEntry(l));
    }
    return list;
}

QStringList portsToName(const print::LinkError& error,
                        const std::function<QList<FoundPort>()>& find) {
    QStringList names;
    if (error.kind != print::LinkError::Kind::NotFound)
        return names;
    for (const FoundPort& port : find()) {
        if (port.present)
            names << port.name;
    }
    return names;
}

QString distinctPortName(const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash < 0)
        return name;
    QString file = name.mid(slash + 1);
    if (file.isEmpty())
        return name;
    if (!name.startsWith(QLatin1String("/dev/serial/by-id/")))
        return file;
    // udev names an adapter's link bus-maker_model_serial-ifNN[-portN]: the bus and the first
    // interface are every such link's, the rest is the adapter's own.
    static const QRegularExpression byId(
        QStringLiteral(R"(^(?:usb|pci|platform)-(.+?)(-if00(?:-port0)?)?$)"));
    const QRegularExpressionMatch m = byId.match(file);
    return m.hasMatch() ? m.captured(1) : file;
}

} // namespace services
