// The serial ports of a Windows machine: the device manager's "Ports (COM & LPT)" class, with
// what it knows of each device, then the system's map of serial ports, which also holds ports
// no device class lists (virtual pairs, wine's ports mapped to Unix devices).
#include "portfinder.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>

namespace services {

namespace {

// GUID_DEVCLASS_PORTS, the device manager's class of COM and LPT ports.
constexpr GUID kPortsClass{
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

QString registryString(HKEY key, const wchar_t* name) {
    wchar_t value[256] = {}; // port names are a few characters; anything longer is no port
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return QString::fromWCharArray(value);
}

QString deviceText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                             reinterpret_cast<BYTE*>(text),
                                             sizeof text - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return {};
    return QString::fromWCharArray(text);
}

QList<SystemPort> classPorts() {
    QList<SystemPort> ports;
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString name = registryString(key, L"PortName");
        ::RegCloseKey(key);
        // The class holds the printer ports (LPT1) too.
        if (!name.startsWith(QLatin1StringView("COM"), Qt::CaseInsensitive))
            continue;
        wchar_t instance[MAX_DEVICE_ID_LEN] = {};
        ::SetupDiGetDeviceInstanceIdW(set, &device, instance, MAX_DEVICE_ID_LEN - 1, nullptr);
        const UsbIdentity usb = usbIdentityOf(QString::fromWCharArray(instance));
        QString product = productOf(deviceText(set, device, SPDRP_FRIENDLYNAME), name);
        if (product.isEmpty())
            product = deviceText(set, device, SPDRP_DEVICEDESC);
        // Windows does not tell whether this user may open a port without opening it, which
        // would disturb a program using it.
        ports.append({name,
                      describePort(deviceText(set, device, SPDRP_MFG), product, usb.vendorId,
                                   usb.productId, usb.serialNumber),
                      true});
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return ports;
}

void addMappedPorts(QList<SystemPort>& ports) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        DWORD nameLength = 256;
        wchar_t port[64] = {};
        DWORD size = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(port), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const QString name = QString::fromWCharArray(port);
        const bool known = std::any_of(ports.begin(), ports.end(), [&](const SystemPort& p) {
            return p.device.compare(name, Qt::CaseInsensitive) == 0;
        });
        // The map's own name for the port tells its driver: "\Device\Serial0" for a port on
        // the board, "\Device\com0com10" for a virtual pair, "\Device\VCP0" for FTDI's.
        if (!name.isEmpty() && !known)
            ports.append({name, QString::fromWCharArray(valueName, nameLength), true});
    }
    ::RegCloseKey(key);
}

} // namespace

QList<FoundPort> knownPorts() {
    QList<SystemPort> ports = classPorts();
    addMappedPorts(ports);
    return mergePorts(ports, {});
}

} // namespace services
