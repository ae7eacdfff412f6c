// The port list from what the system enumerates: order, names, descriptions, stable names.

#include "services/messages.h"
#include "services/portfinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Keeps the order of the list, so that comparing the result with an expected QStringList checks
// order, count and spelling at once.
QStringList names(const QList<services::FoundPort>& ports) {
    QStringList n;
    for (const services::FoundPort& p : ports)
        n << p.name;
    return n;
}

// The head that each merged list is expected to start with, whatever the system has: COM1 to
// COM11, the upper bound included. Rows therefore spell out only what comes after it, and index i
// of a merged list is COM(i+1) for i from 0 to 10.
QStringList fixed() {
    QStringList n;
    for (int i = 1; i <= 11; ++i)
        n << QStringLiteral("COM%1").arg(i);
    return n;
}

// Ends in a slash, so a row appends the bare link name to it.
const QString kById = QStringLiteral("/dev/serial/by-id/");

} // namespace

// The list types travel through QTest's data columns as meta types. The macro specialises a
// template of Qt's, so it stands outside any namespace and ahead of the first addColumn that names
// the type.
Q_DECLARE_METATYPE(QList<services::SystemPort>)
Q_DECLARE_METATYPE(QList<services::PortLink>)

class TestPortFinder : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this once, then runs order() for each row. The columns are fetched there by
    // these very strings and types, so a rename has to be made in both.
    void order_data() {
        QTest::addColumn<QList<services::SystemPort>>("ports");
        QTest::addColumn<QList<services::PortLink>>("links");
        QTest::addColumn<QStringList>("after"); // what follows COM1..COM11
        // With nothing enumerated, the fixed eleven names are still expected and nothing follows
        // them.
        QTest::newRow("nothing found")
            << QList<services::SystemPort>{} << QList<services::PortLink>{} << QStringList{};
        // Digits count as a number: compared character by character, ttyUSB10 would come before
        // ttyUSB2, because '1' is less than '2'.
        QTest::newRow("ttyUSB10, ttyACM0, ttyUSB2: natural order")
            << QList<services::SystemPort>{{"/dev/ttyUSB10", {}},
                                           {"/dev/ttyACM0", {}},
                                           {"/dev/ttyUSB2", {}}}
            << QList<services::PortLink>{}
            << QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10"};
        // A ttyS device with number n goes by the name COM(n+1), so ttyS0 is already in the fixed
        // head and only the USB port is left to follow.
        QTest::newRow("ttyS0 is COM1, not listed twice")
            << QList<services::SystemPort>{{"/dev/ttyS0", {}}, {"/dev/ttyUSB0", {}}}
            << QList<services::PortLink>{} << QStringList{"/dev/ttyUSB0"};
        // Past the fixed eleven the same rule goes on: 11+1 gives COM12 and 12+1 gives COM13. The
        // input is in the reverse order, so the row passes only if the merge sorts, and puts COM
        // names ahead of paths.
        QTest::newRow("ttyS11 and ttyS12 are COM12 and COM13, before the paths")
            << QList<services::SystemPort>{{"/dev/ttyUSB0", {}},
                                           {"/dev/ttyS12", {}},
                                           {"/dev/ttyS11", {}}}
            << QList<services::PortLink>{} << QStringList{"COM12", "COM13", "/dev/ttyUSB0"};
        // COM3 falls within COM1 to COM11 and takes its place there; COM20 lies beyond and is
        // added.
        QTest::newRow("Windows COM3 and COM20")
            << QList<services::SystemPort>{{"COM20", {}}, {"COM3", {}}}
            << QList<services::PortLink>{} << QStringList{"COM20"};
        QTest::newRow("the same device twice")
            << QList<services::SystemPort>{{"/dev/ttyUSB0", {}}, {"/dev/ttyUSB0", {}}}
            << QList<services::PortLink>{} << QStringList{"/dev/ttyUSB0"};
        // The device decides the place first, the link's own name second: usb-B and usb-C follow
        // ttyUSB0, while usb-A comes last, since it leads to ttyUSB1. Sorting the links by name
        // alone would fail here.
        QTest::newRow("by-id names beside the device they lead to")
            << QList<services::SystemPort>{{"/dev/ttyUSB1", {}}, {"/dev/ttyUSB0", {}}}
            << QList<services::PortLink>{{kById + "usb-B", "/dev/ttyUSB0"},
                                         {kById + "usb-A", "/dev/ttyUSB1"},
                                         {kById + "usb-C", "/dev/ttyUSB0"}}
            << QStringList{"/dev/ttyUSB0", kById + "usb-B", kById + "usb-C", "/dev/ttyUSB1",
                           kById + "usb-A"};
        // A link is listed even where its device has no path entry to stand beside: ttyS0 appears
        // only as COM1 in the head, and ttyUSB7 was not enumerated at all.
        QTest::newRow("a by-id name of COM1's device, and one of a device not enumerated")
            << QList<services::SystemPort>{{"/dev/ttyS0", {}}}
            << QList<services::PortLink>{{kById + "pci-X", "/dev/ttyS0"},
                                         {kById + "usb-Y", "/dev/ttyUSB7"}}
            << QStringList{kById + "pci-X", kById + "usb-Y"};
    }
    // Compares the whole list, not just its tail, so each row checks the fixed head too.
    void order() {
        QFETCH(QList<services::SystemPort>, ports);
        QFETCH(QList<services::PortLink>, links);
        QFETCH(QStringList, after);
        QCOMPARE(names(services::mergePorts(ports, links)), fixed() + after);
    }

    void entriesCarryTheirDescription() {
        const QList<services::FoundPort> list =
            services::mergePorts({{"/dev/ttyS1", "16550A"},
                                  {"/dev/ttyUSB0", "FTDI, FT232R USB UART, USB 0403:6001"},
                                  {"COM4", "USB Serial Port"}},
                                 {{kById + "usb-FTDI_A5", "/dev/ttyUSB0"}});
        // The third value tells whether the port is present. No ttyS0 was given, so COM1 stays
        // listed with the text for an absent port.
        QCOMPARE(list[0], (services::FoundPort{"COM1", texts::portAbsent(), false}));
        // The name COM2 does not show which device it stands for, so the path goes ahead of the
        // description.
        QCOMPARE(list[1], (services::FoundPort{"COM2", "/dev/ttyS1, 16550A", true}));
        // Here the system's own name is COM4 already, and no path is put in front.
        QCOMPARE(list[3], (services::FoundPort{"COM4", "USB Serial Port", true}));
        QCOMPARE(list[11], (services::FoundPort{"/dev/ttyUSB0",
                                                "FTDI, FT232R USB UART, USB 0403:6001", true}));
        // A link's entry names its target after an arrow, then repeats the target's description,
        // so both entries can be recognised as one device.
        QCOMPARE(list[12], (services::FoundPort{
                               kById + "usb-FTDI_A5",
                               "→ /dev/ttyUSB0, FTDI, FT232R USB UART, USB 0403:6001", true}));
        // Eleven fixed names, one path and one link; ttyS1 and COM4 fill places in the head and
        // add nothing.
        QCOMPARE(list.size(), 13);
    }

    // COM1..COM11 stay in the list; the description says which have no device here, and any
    // entry says first that this user may not open it (not in the device's group), or that it
    // is the system's console.
    void theListSaysWhichPortsAreNoUseHere() {
        // The third value is whether the user may open the port, the fourth whether it is the
        // console. In the test above both are left out and no warning appears, so the defaults
        // must stay "may open" and "not the console".
        const QList<services::FoundPort> list =
            services::mergePorts({{"/dev/ttyS0", "16550A", true, true},
                                  {"/dev/ttyS1", "16550A", false},
                                  {"/dev/ttyS2", "16550A", true},
                                  {"/dev/ttyUSB0", "FTDI", false}},
                                 {{kById + "usb-FTDI", "/dev/ttyUSB0"}});
        // A port that may not be opened keeps its place: the warning changes the description,
        // never the name or the order.
        QCOMPARE(names(list), fixed() + (QStringList{"/dev/ttyUSB0", kById + "usb-FTDI"}));
        // The wording is taken from texts, so rephrasing the message does not break this test; the
        // comma and the warning's place in front are what is checked.
        const QString noAccess = texts::portNoAccess() + QStringLiteral(", ");
        QCOMPARE(list[0].description, texts::portIsConsole() + ", /dev/ttyS0, 16550A");
        QCOMPARE(list[1].description, noAccess + "/dev/ttyS1, 16550A");
        QCOMPARE(list[2].description, QStringLiteral("/dev/ttyS2, 16550A"));
        // COM4 to COM11, for which no device was given.
        for (int i = 3; i < 11; ++i)
            QCOMPARE(list[i].description, texts::portAbsent());
        QCOMPARE(list[11].description, noAccess + "FTDI");
        // The link has no access flag of its own in the input: it takes the refusal from ttyUSB0,
        // and the warning comes even before the arrow.
        QCOMPARE(list[12].description, noAccess + "→ /dev/ttyUSB0, FTDI");
    }

    // The known parts are joined with a comma and a space, and an unknown one leaves no stray
    // separator. Unknown is an empty string for the texts and 0 for the two ids.
    void describePort_data() {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("description");
        // The ids are shown as four hex digits with leading zeros, so 0x0403 gives 0403.
        QTest::newRow("FTDI with everything")
            << "FTDI"
            << "FT232R USB UART" << 0x0403 << 0x6001 << "A50285BI"
            << "FTDI, FT232R USB UART, USB 0403:6001, серийный номер A50285BI";
        // The product differs from the maker only in case and is dropped as a repetition. The hex
        // letters come out in lower case.
        QTest::newRow("maker repeated as product") << "Prolific"
                                                   << "prolific" << 0x067b << 0x2303 << ""
                                                   << "Prolific, USB 067b:2303";
        QTest::newRow("onboard port, nothing known") << ""
                                                     << "" << 0 << 0 << ""
                                                     << "";
        QTest::newRow("Windows friendly name only") << ""
                                                    << "Communications Port" << 0 << 0 << ""
                                                    << "Communications Port";
    }
    void describePort() {
        QFETCH(QString, maker);
        QFETCH(QString, product);
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, serial);
        QFETCH(QString, description);
        QCOMPARE(services::describePort(maker, product, vid, pid, serial), description);
    }

    // What Windows' device manager gives of a port, as the Windows port finder reads it.
    void windowsDeviceIds_data() {
        // The ids are written as raw strings, R"(...)", so that their backslashes stand as they
        // are.
        QTest::addColumn<QString>("instanceId");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("serial");
        QTest::newRow(R"(USB\VID_0403&PID_6001\A50285BI)")
            << R"(USB\VID_0403&PID_6001\A50285BI)" << 0x0403 << 0x6001 << "A50285BI";
        // The last part, with its ampersands, is not a serial number of the adapter, so an empty
        // one is expected; showing it would mislead the user.
        QTest::newRow(R"(USB\VID_067B&PID_2303\5&2F9A1C3&0&2: serial made up by Windows)")
            << R"(USB\VID_067B&PID_2303\5&2F9A1C3&0&2)" << 0x067b << 0x2303 << "";
        QTest::newRow(R"(usb\vid_1a86&pid_7523&mi_00\6&1&0&0000: lower case, interface)")
            << R"(usb\vid_1a86&pid_7523&mi_00\6&1&0&0000)" << 0x1a86 << 0x7523 << "";
        // Here plus signs separate the parts, the serial number is the third of them rather than
        // the text after the last backslash, and its closing A is not part of it: A50285BIA gives
        // A50285BI.
        QTest::newRow(R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000: FTDI's driver)")
            << R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)" << 0x0403 << 0x6001 << "A50285BI";
        // Without USB ids the last part, "1", must not be taken for a serial number.
        QTest::newRow(R"(ACPI\PNP0501\1: an onboard port)") << R"(ACPI\PNP0501\1)" << 0 << 0 << "";
        // The fields are read independently: an unreadable vendor gives 0, while the product id
        // and the serial number are still kept.
        QTest::newRow(R"(USB\VID_ZZZZ&PID_6001\X: no hex after VID_)")
            << R"(USB\VID_ZZZZ&PID_6001\X)" << 0 << 0x6001 << "X";
        QTest::newRow("empty") << "" << 0 << 0 << "";
    }
    void windowsDeviceIds() {
        QFETCH(QString, instanceId);
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, serial);
        const services::UsbIdentity id = services::usbIdentityOf(instanceId);
        QCOMPARE(id.vendorId, vid);
        QCOMPARE(id.productId, pid);
        QCOMPARE(id.serialNumber, serial);
    }

    void windowsFriendlyNameLosesItsPort_data() {
        QTest::addColumn<QString>("friendlyName");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("product");
        QTest::newRow("USB Serial Port (COM3)") << "USB Serial Port (COM3)"
                                                << "COM3"
                                                << "USB Serial Port";
        // The port is matched without regard to case.
        QTest::newRow("Communications Port (COM1) as com1") << "Communications Port (COM1)"
                                                            << "com1"
                                                            << "Communications Port";
        // Only the port's own name in brackets is cut off. COM1 is the beginning of COM12, so a
        // match on the beginning alone would wrongly shorten this name.
        QTest::newRow("Port (COM12) named for COM1") << "Port (COM12)"
                                                     << "COM1"
                                                     << "Port (COM12)";
        QTest::newRow("no port in the name") << "Prolific USB-to-Serial"
                                             << "COM4"
                                             << "Prolific USB-to-Serial";
    }
    void windowsFriendlyNameLosesItsPort() {
        QFETCH(QString, friendlyName);
        QFETCH(QString, port);
        QFETCH(QString, product);
        QCOMPARE(services::productOf(friendlyName, port), product);
    }

    // Where the whole name does not fit, what is left of it still tells two adapters apart.
    void aPortsDistinctNameIsWhatDiffers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("distinct");
        // The full name serves as the row's label as well, so a failure shows which name was being
        // shortened.
        const auto row = [](const char* name, const char* distinct) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(distinct);
        };
        // The folder, the leading "usb-" and the ending "-if00-port0" are alike for many adapters
        // and are dropped; the maker, product and serial number stay.
        row("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
            "FTDI_FT232R_USB_UART_A50285BI");
        // Interface 01 is kept along with what follows it: two ports of one dual adapter may
        // differ in nothing else.
        row("/dev/serial/by-id/usb-FTDI_Dual_RS232-HS-if01-port0", "FTDI_Dual_RS232-HS-if01-port0");
        row("/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_95530343434351D0A1C1-if00",
            "Arduino__www.arduino.cc__0043_95530343434351D0A1C1");
        row("/dev/serial/by-id/odd", "odd");
        // Only a name that starts with "usb-" loses it; the one inside a by-path name stays, and
        // so does "-port0", as there is no "-if00" before it.
        row("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
            "pci-0000:00:14.0-usb-0:2:1.0-port0");
        row("/tmp/chek-pty/printer", "printer");
        row("/dev/ttyUSB0", "ttyUSB0");
        row("COM3", "COM3");
        // Nothing follows the last slash, so the whole name is given back rather than an empty
        // label.
        row("/dev/", "/dev/");
    }
    void aPortsDistinctNameIsWhatDiffers() {
        QFETCH(QString, name);
        QFETCH(QString, distinct);
        QCOMPARE(services::distinctPortName(name), distinct);
    }

#ifndef _WIN32
    // The kernel's list as /sys lays it out, in a folder of the test's: a USB adapter (its
    // tty's device is the adapter's interface, the USB device one folder up), a CDC modem
    // without a serial number, a PC's UART and an empty UART slot, a virtual terminal.
    void systemPortsAreReadFromTheKernelsList() {
        // The folder and the whole tree in it are removed when the test's scope ends.
        QTemporaryDir root;
        const QString sys = root.filePath(QStringLiteral("sys"));
        // Makes the parent folders first, since opening a file for writing does not create them.
        // The QFile closes, and so writes out its buffer, on leaving the lambda, before the finder
        // reads the file.
        const auto file = [](const QString& path, const QByteArray& text) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        // Builds one entry of the class folder. The target is created before the link, so that the
        // link can be resolved; an empty device leaves the entry without a link, as for a virtual
        // terminal.
        const auto tty = [&](const QString& name, const QString& device) {
            QVERIFY(QDir().mkpath(sys + QStringLiteral("/class/tty/") + name));
            if (!device.isEmpty()) {
                QVERIFY(QDir().mkpath(sys + device));
                QVERIFY(QFile::link(sys + device,
                                    sys + QStringLiteral("/class/tty/%1/device").arg(name)));
            }
        };
        // The ids are hex text ending in a newline, as the kernel writes them; the expected
        // descriptions below have no newline, so it has to be trimmed.
        const QString ftdi = QStringLiteral("/devices/pci0000:00/usb1/1-2");
        file(sys + ftdi + QStringLiteral("/idVendor"), "0403\n");
        file(sys + ftdi + QStringLiteral("/idProduct"), "6001\n");
        file(sys + ftdi + QStringLiteral("/manufacturer"), "FTDI\n");
        file(sys + ftdi + QStringLiteral("/product"), "FT232R USB UART\n");
        file(sys + ftdi + QStringLiteral("/serial"), "A50285BI\n");
        // This link leads two folders below the one that holds idVendor, while ttyACM0's leads one
        // below. The finder has to climb until it meets the ids, not a fixed number of steps.
        tty(QStringLiteral("ttyUSB0"), ftdi + QStringLiteral("/1-2:1.0/ttyUSB0"));
        const QString acm = QStringLiteral("/devices/pci0000:00/usb1/1-3");
        file(sys + acm + QStringLiteral("/idVendor"), "2341\n");
        file(sys + acm + QStringLiteral("/idProduct"), "0043\n");
        tty(QStringLiteral("ttyACM0"), acm + QStringLiteral("/1-3:1.0"));
        // Both UART entries link to the same platform device, so only their type files tell them
        // apart: 4 is expected in the list, 0 is left out.
        tty(QStringLiteral("ttyS0"), QStringLiteral("/devices/platform/serial8250"));
        file(sys + QStringLiteral("/class/tty/ttyS0/type"), "4\n");
        tty(QStringLiteral("ttyS1"), QStringLiteral("/devices/platform/serial8250"));
        file(sys + QStringLiteral("/class/tty/ttyS1/type"), "0\n");
        tty(QStringLiteral("tty1"), {});
        // The second argument is the folder put before each name to form the device path. One that
        // does not exist keeps the result independent of this machine's real devices and their
        // permissions.
        QList<services::SystemPort> found =
            services::systemPortsOf(sys + QStringLiteral("/class/tty"), QStringLiteral("/nodev"));
        // The order in which the folder is read is not part of what is checked, so the ports are
        // sorted before comparing.
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.device < b.device; });
        QStringList seen;
        for (const services::SystemPort& p : found) {
            // Device and description are joined into one string, so a single comparison covers
            // both and a failure shows the pair.
            seen << p.device + u'|' + p.description;
            QVERIFY(!p.mayOpen); // there is no /nodev
        }
        // Three of the five entries remain: ttyS1 is an empty slot and tty1 has no device. ttyS0
        // is listed with an empty description, as no USB ids lie above it.
        QCOMPARE(seen, (QStringList{
                           "/nodev/ttyACM0|USB 2341:0043",
                           "/nodev/ttyS0|",
                           "/nodev/ttyUSB0|FTDI, FT232R USB UART, USB 0403:6001, " +
                               texts::portSerialNumber(QStringLiteral("A50285BI")),
                       }));
    }
#endif

    // The system's own enumeration, unfaked: whatever this machine has, the rules hold.
    void knownPortsOfThisMachine() {
        // The hardware differs from machine to machine, so only rules that hold for any list are
        // checked, not particular ports.
        const QList<services::FoundPort> list = services::knownPorts();
        QCOMPARE(names(list).mid(0, 11), fixed());
        // removeDuplicates returns how many names it took out, so 0 means that each name occurs
        // once.
        QCOMPARE(names(list).removeDuplicates(), 0);
        // Only the fixed eleven may stand for absent ports; a later entry is there because the
        // system reported it. The name is printed on failure, since the list is not known
        // beforehand.
        for (const services::FoundPort& p : list.mid(11))
            QVERIFY2(p.present, qPrintable(p.name));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPortFinder)
#include "tst_portfinder.moc"
