#include "serialport.h"

#include "serialport_p.h"

#include <algorithm>

// The port as every system has it: the checks before each use, the failures without a system
// code, the reads from the watch and the drain's bound.

namespace print {

LinkError simpleError(LinkError::Kind kind, const std::string& path) {
    LinkError e;
    e.kind = kind;
    e.path = path;
    return e;
}

SerialPort::SerialPort() : system_(std::make_unique<System>()) {}

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::open() {
    if (isOpen())
        return true;
    lastError_ = {};
    waitingAtOpen_ = {};
    leftOut_ = {};
    watch_.arrivals(); // what came in the job before is no part of this one, opened or not
    const std::string path = systemDevicePath(portName_);
    devicePath_ = path;
    if (path.empty()) {
        lastError_ = simpleError(LinkError::Kind::NoPortName, path);
        return false;
    }
    return openDevice(path);
}

bool SerialPort::writeByte(std::uint8_t byte) {
    if (!isOpen())
        return failClosed();
    if (!writeToDevice(byte))
        return false;
    ++writtenSinceRead_;
    return true;
}

SerialLink::ReadResult SerialPort::readByte(std::uint8_t& byte) {
    if (!isOpen()) {
        failClosed();
        return ReadResult::Failed;
    }
    // The printer answers once it has taken a part, and the wait gives the line a second:
    // what was written before has gone out.
    writtenSinceRead_ = 0;
    return watch_.take(byte, lastArrival_, std::chrono::steady_clock::now() + inputTimeout,
                       lastError_);
}

bool SerialPort::drain() {
    if (!isOpen())
        return failClosed();
    if (!drainDevice())
        return false;
    writtenSinceRead_ = 0;
    return true;
}

std::string SerialPort::readWaiting() {
    leftOut_ = {};
    if (!isOpen())
        return {};
    std::string bytes = watch_.takeAll(kMaxWaitingRead, leftOut_.unnoted);
    leftOut_.unqueued = watch_.unqueued();
    return bytes;
}

bool SerialPort::failClosed() {
    lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
    return false;
}

std::chrono::steady_clock::time_point SerialPort::drainDeadline(long queued) const {
    const long pending = std::max(queued, writtenSinceRead_);
    return std::chrono::steady_clock::now() + pending * kByteTime + drainMargin;
}

} // namespace print
