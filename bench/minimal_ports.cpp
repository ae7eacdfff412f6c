// The floor of `chekprint --list-ports`: a Qt Core program that asks Qt for the serial ports
// and prints their names.
#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QTextStream>

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        out << port.portName() << '\t' << port.description() << '\n';
    return 0;
}
