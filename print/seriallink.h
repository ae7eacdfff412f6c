#pragma once

#include "linkerror.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace print {

// More than the kernel's input buffer of a serial port holds (4 KiB) is no reply of a printer's.
inline constexpr std::size_t kMaxWaitingRead = 4096;

// The serial line to the printer, as the print job uses it.
class SerialLink {
  public:
    enum class ReadResult { Byte, TimedOut, Failed };

    virtual ~SerialLink() = default;

    // Takes effect at the next open.
    virtual void setPortName(const std::string& name) = 0;
    // Opens the port exclusively with the printer's line settings and empties both queues.
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    // False when the byte could not be handed on within the output time-out or the line failed.
    virtual bool writeByte(std::uint8_t byte) = 0;
    // Waits up to the input time-out for one byte.
    virtual ReadResult readByte(std::uint8_t& byte) = 0;
    // Waits until the device has taken every byte written, for at most the time they need on
    // the line plus a margin. False on a hang-up or an error before that, or when the bound
    // runs out. A link with no device behind it (a recording) has nothing to wait for.
    virtual bool drain() { return true; }
    // What has come in and waits to be read, up to kMaxWaitingRead bytes, taken at once and
    // without waiting; empty when nothing has, or when reading fails (it is read for the
    // exchange log alone, never for the job).
    virtual std::string readWaiting() { return {}; }
    // Sends what is still queued, then closes; does nothing when closed. False when the queued
    // bytes could not be sent.
    virtual bool close() = 0;
    // Why the last operation failed.
    virtual LinkError lastError() const = 0;
};

} // namespace print
