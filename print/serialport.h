#pragma once

#include "linewatch.h"
#include "seriallink.h"

#include <chrono>
#include <memory>
#include <string>

namespace print {

#ifndef _WIN32
// Where Linux names the devices its console is written to: a receipt sent there would go into
// the kernel's messages (and a login's), never to a printer.
inline constexpr char kSystemConsoles[] = "/sys/class/tty/console/active";
// Whether `device` is one of them, as `consoleList` names them.
bool isSystemConsole(const std::string& device, const std::string& consoleList = kSystemConsoles);
#endif

// The printer's serial port: 9600 baud, 8 data bits, no parity, 1 stop bit, no handshake,
// DTR and RTS raised, opened exclusively; closing puts back the line settings the device had.
// What every system does alike is in serialport.cpp, its own calls in serialport_<os>.cpp,
// its own handles in serialport_p.h.
class SerialPort final : public SerialLink {
  public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void setPortName(const std::string& name) override { portName_ = name; }
    bool open() override;
    bool isOpen() const override;
    bool writeByte(std::uint8_t byte) override;
    ReadResult readByte(std::uint8_t& byte) override;
    bool drain() override;
    std::string readWaiting() override;
    bool notesArrivals() const override { return true; }
    std::vector<Arrival> arrivals() override { return watch_.arrivals(); }
    bool notesInRealTime() const override { return true; }
    std::chrono::steady_clock::time_point lastArrival() const override { return lastArrival_; }
    std::chrono::steady_clock::time_point lineLost() const override { return watch_.failedAt(); }
    WaitingAtOpen waitingAtOpen() const override { return waitingAtOpen_; }
    WaitingLeftOut waitingLeftOut() const override { return leftOut_; }
    bool close() override;
    LinkError lastError() const override { return lastError_; }

    std::chrono::milliseconds outputTimeout{500};
    std::chrono::milliseconds inputTimeout{kReplyTimeout};
    // drain() waits for the bytes' time at 9600 baud (kByteTime) and this much more.
    std::chrono::milliseconds drainMargin{kDrainMargin};
#ifndef _WIN32
    // Where the system names its console's devices, which open() refuses.
    std::string consoleList{kSystemConsoles};
#endif

  private:
    struct System;

    // serialport.cpp: a use of the port while it is closed fails as Closed.
    bool failClosed();
    // When drain() gives up: the `queued` bytes' time on the line, or that of what was written
    // since the printer last had its turn where that is more, and drainMargin, from now.
    std::chrono::steady_clock::time_point drainDeadline(long queued) const;
    // serialport_<os>.cpp: the device at `path` opened and checked, after the checks that
    // every system makes (open() in serialport.cpp);
    bool openDevice(const std::string& path);
    // on the open port: one byte handed on within outputTimeout; the wait until the device has
    // taken every byte written, up to drainDeadline().
    bool writeToDevice(std::uint8_t byte);
    bool drainDevice();

    std::string portName_;
    std::string devicePath_; // what portName_ meant at the last open
    LinkError lastError_;
    // Written since the printer last had its turn to answer: what may still be on the way.
    long writtenSinceRead_ = 0;
    // Every byte that comes in, with its time, taken from the device as it comes.
    LineWatch watch_;
    std::chrono::steady_clock::time_point lastArrival_{};
    WaitingAtOpen waitingAtOpen_;
    WaitingLeftOut leftOut_;
    std::unique_ptr<System> system_;
};

} // namespace print
