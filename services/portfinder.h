#pragma once

#include "print/linkerror.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace services {

// A port the operator may choose: `name` is exactly what opens it when typed into the port box,
// `description` what the system tells of the device (maker, product, USB ids, serial number).
// `present`: the system knows the device now; "COM1" to "COM11" are listed without it.
struct FoundPort {
    QString name;
    QString description;
    bool present = false;
    friend bool operator==(const FoundPort&, const FoundPort&) = default;
};

// "COM1" to "COM11": listed whether or not such a device is present.
inline constexpr int kFixedPorts = 11;

// The ports as the port box lists them: "COM1" to "COM11" first and in order, then the serial
// ports present on this machine now, found afresh at each call.
QList<FoundPort> knownPorts();

// The ports worth naming in the reason of a failed open, as the window and the command line
// both give it: the ones present now when the port was not found, none otherwise (and then
// the machine is not asked).
QStringList portsToName(const print::LinkError& error,
                        const std::function<QList<FoundPort>()>& find = knownPorts);

// What the system enumerates, before it becomes the list: `device` opens the port ("/dev/ttyUSB0",
// or "COM3" on Windows), `description` is describePort()'s. `mayOpen`: this user may read and
// write the device (on Linux, not so before joining its group); Windows does not tell without
// opening the port, which would disturb a program using it.
struct SystemPort {
    QString device;
    QString description;
    bool mayOpen = true;
    bool console = false; // the system's console (Linux): listed, marked, refused by the port
};
#ifndef _WIN32
// The serial ports the kernel lists in `ttyClass` (/sys/class/tty), named as in `devices`
// (/dev): each tty with a device behind it but a UART's slot with no UART in it (its type 0),
// described by the USB device above it where there is one (maker, product, ids, serial).
QList<SystemPort> systemPortsOf(const QString& ttyClass, const QString& devices);
#endif

// A stable name of a device: a link in /dev/serial/by-id and the device it leads to.
struct PortLink {
    QString link;
    QString target;
};

// The list from what the system found, the rules of knownPorts() without the system:
// "COM1".."COM11" first; a device that such a name opens (/dev/ttyS0, COM3) fills that entry
// instead of coming twice, and one beyond COM11 is listed as its COMn name; then the other
// devices in natural order ("ttyUSB2" before "ttyUSB10"), each followed by its stable names.
// A COMn entry with no device says so; an entry this user may not open says that first.
QList<FoundPort> mergePorts(const QList<SystemPort>& ports, const QList<PortLink>& links);

// "FTDI, FT232R USB UART, USB 0403:6001, серийный номер A50285BI": what is known, in that order.
QString describePort(const QString& manufacturer, const QString& product, int vendorId,
                     int productId, const QString& serialNumber);

// The part of a port's name that tells it from the others, for a place too narrow for the
// whole: a stable link's adapter ("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
// is "FTDI_FT232R_USB_UART_A50285BI": its maker, model and serial number, and its interface
// where it is not the first), a path's file name ("/dev/ttyUSB0" is "ttyUSB0"), the name itself
// where it has no folder ("COM3").
QString distinctPortName(const QString& name);

// What Windows' device instance id tells of a USB adapter: "USB\\VID_0403&PID_6001\\A50285BI"
// (vendor, product, serial number), or "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000" from FTDI's
// own driver. Zero and empty for what it does not tell.
struct UsbIdentity {
    int vendorId = 0;
    int productId = 0;
    QString serialNumber;
};
UsbIdentity usbIdentityOf(const QString& instanceId);
// The device manager's name of a port without the port in it: "USB Serial Port (COM3)" is
// "USB Serial Port".
QString productOf(const QString& friendlyName, const QString& portName);

} // namespace services
