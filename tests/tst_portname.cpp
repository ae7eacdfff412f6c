/*
 * Checks how a port name typed by the user becomes a device path, once by the Unix rule and once
 * by the Windows rule. Qt Test runs the test function once for each row of the table its `_data`
 * slot builds, so a new case needs only a new row. Both functions under test are called on any
 * platform, since they only turn one string into another.
 */
#include "print/portname.h"

#include <QTest>

class TestPortName : public QObject {
    Q_OBJECT
  private slots:
    void mapsNamesToDevices_data() {
        // The column names and types must match the QFETCH calls in mapsNamesToDevices(), and each
        // row streams its values in this order.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("linux");
        QTest::addColumn<QString>("windows");
        // Unix serial devices count from 0, so COM1 becomes ttyS0; the escaped Windows literal
        // reads \\.\COM1.
        QTest::newRow("COM1") << "COM1"
                              << "/dev/ttyS0"
                              << "\\\\.\\COM1";
        QTest::newRow("COM9") << "COM9"
                              << "/dev/ttyS8"
                              << "\\\\.\\COM9";
        QTest::newRow("COM10") << "COM10"
                               << "/dev/ttyS9"
                               << "\\\\.\\COM10";
        QTest::newRow("COM11") << "COM11"
                               << "/dev/ttyS10"
                               << "\\\\.\\COM11";
        QTest::newRow("COM256") << "COM256"
                                << "/dev/ttyS255"
                                << "\\\\.\\COM256";
        // The Unix rule ignores case, 3 - 1 giving ttyS2, while the Windows path keeps the letters
        // as typed.
        QTest::newRow("com3 in small letters") << "com3"
                                               << "/dev/ttyS2"
                                               << "\\\\.\\com3";
        // Subtracting 1 would give -1, so the name is treated like any other device name under
        // /dev.
        QTest::newRow("COM0 is no COM port") << "COM0"
                                             << "/dev/COM0"
                                             << "\\\\.\\COM0";
        QTest::newRow("COM01 is no COM port") << "COM01"
                                              << "/dev/COM01"
                                              << "\\\\.\\COM01";
        QTest::newRow("COM alone") << "COM"
                                   << "/dev/COM"
                                   << "\\\\.\\COM";
        QTest::newRow("COM1 with a blank") << "COM1 "
                                           << "/dev/COM1 "
                                           << "\\\\.\\COM1 ";
        QTest::newRow("ttyUSB0") << "ttyUSB0"
                                 << "/dev/ttyUSB0"
                                 << "\\\\.\\ttyUSB0";
        QTest::newRow("pts/3") << "pts/3"
                               << "/dev/pts/3"
                               << "\\\\.\\pts/3";
        QTest::newRow("absolute path") << "/tmp/printer"
                                       << "/tmp/printer"
                                       << "\\\\.\\/tmp/printer";
        QTest::newRow("device namespace name") << "\\\\.\\COM12"
                                               << "/dev/\\\\.\\COM12"
                                               << "\\\\.\\COM12";
        // An empty name stays empty instead of turning into a bare prefix.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void mapsNamesToDevices() {
        QFETCH(QString, name);
        QFETCH(QString, linux);
        QFETCH(QString, windows);
        // A failed QCOMPARE leaves the function, so the Windows path of that row is then not
        // compared.
        QCOMPARE(QString::fromStdString(print::unixDevicePath(name.toStdString())), linux);
        QCOMPARE(QString::fromStdString(print::windowsDevicePath(name.toStdString())), windows);
    }
};

QTEST_GUILESS_MAIN(TestPortName)
#include "tst_portname.moc"
