// Our serial port against QSerialPort on a pseudo-terminal: the time of an open and a close,
// and whether a second opener is refused. Run by hand: build-ci/bench/bench_serialport

#include "print/serialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 500;

// Both ends stay open for the object's whole life, so one path serves all the ports below; the
// destructor closes them.
struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        // The slave side can be opened only after the grant and the unlock above. ptsname returns
        // a static buffer, so its text is copied.
        path = ::ptsname(master);
        held = ::open(path.c_str(), O_RDWR | O_NOCTTY); // no hang-up between opens
    }
    ~Pty() {
        ::close(held);
        ::close(master);
    }
    int master = -1;
    int held = -1;
    std::string path;
};

template <typename F> double microsPerRound(F&& f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRounds; ++i)
        f();
    // Nanoseconds to microseconds, then shared over the rounds: 1,000,000 ns in all is 1000 us, or
    // 2 us a round.
    return static_cast<double>(t.nsecsElapsed()) / 1000.0 / kRounds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Pty pty;
    const QString name = QString::fromStdString(pty.path);

    print::SerialPort ours;
    ours.setPortName(pty.path);
    // Each round ends with the port closed, so the next one pays for a full open again.
    const double oursOpen = microsPerRound([&] {
        ours.open();
        ours.close();
    });
    // Opened again outside the timing, so that the second object meets a port already in use.
    ours.open();
    print::SerialPort second;
    second.setPortName(pty.path);
    const bool oursRefusesSecond = !second.open();
    ours.close();

    QSerialPort theirs(name);
    theirs.setBaudRate(9600);
    const double theirsOpen = microsPerRound([&] {
        theirs.open(QIODevice::ReadWrite);
        theirs.close();
    });
    // The same order as above: the first opener stays open while the second tries.
    theirs.open(QIODevice::ReadWrite);
    QSerialPort theirSecond(name);
    const bool theirsRefusesSecond = !theirSecond.open(QIODevice::ReadWrite);
    theirs.close();

    std::printf("%-26s %12s %12s\n", "", "SerialPort", "QSerialPort");
    std::printf("%-26s %9.0f us %9.0f us\n", "open + close", oursOpen, theirsOpen);
    std::printf("%-26s %12s %12s\n", "second opener refused", oursRefusesSecond ? "yes" : "no",
                theirsRefusesSecond ? "yes" : "no");
    return 0;
}
