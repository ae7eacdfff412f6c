#pragma once

#include "bytestream.h"
#include "seriallink.h"

#include <chrono>
#include <functional>
#include <string>

namespace print {

// Pause between parts: the printer needs 150 ms for every line of the part it was just sent.
inline constexpr std::chrono::milliseconds kPausePerLine{150};

using Pause = std::function<void(std::chrono::milliseconds)>;
// Told when the port has opened, before the first byte goes out.
using OnConnected = std::function<void()>;

struct PrintRequest {
    std::string portName;
    int brightness = kDefaultBrightness;
    PrintParts parts;
};

struct PrintOutcome {
    enum class Status { Sent, PortUnavailable, PartTooLong, SendFailed };
    Status status = Status::Sent;
    int part = 0;    // PartTooLong, SendFailed: the part (1 to 4) concerned
    LinkError error; // PortUnavailable, SendFailed: why
};

// One print job: opens the port, sends the stream byte by byte, paces parts 1 to 3 by their
// line counts and waits for the printer's reply after each, waits for the line to take the end
// of part 4, and closes the port again. The reply byte is not looked at.
PrintOutcome runPrintJob(SerialLink& link, const Pause& pause, const PrintRequest& request,
                         const OnConnected& connected = {});

} // namespace print
