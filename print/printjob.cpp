#include "printjob.h"

#include "sample/receipt.h"

namespace print {

namespace {

bool writeAll(SerialLink& link, const std::string& bytes) {
    for (const char c : bytes) {
        if (!link.writeByte(static_cast<std::uint8_t>(c)))
            return false;
    }
    return true;
}

PrintOutcome sendFailed(SerialLink& link, int part) {
    PrintOutcome outcome{PrintOutcome::Status::SendFailed, part, link.lastError()};
    link.close();
    return outcome;
}

} // namespace

PrintOutcome runPrintJob(SerialLink& link, const Pause& pause, const PrintRequest& request,
                         const OnConnected& connected) {
    link.close();
    link.setPortName(request.portName);

    // A longer part cannot be described by its length byte: send nothing rather than garbage.
    for (int i = 0; i < sample::kPartCount; ++i) {
        if (request.parts[static_cast<std::size_t>(i)].text.size() > kMaxPartBytes)
            return {PrintOutcome::Status::PartTooLong, i + 1, {}};
    }

    if (!link.open() || !link.isOpen())
        return {PrintOutcome::Status::PortUnavailable, 0, link.lastError()};
    if (connected)
        connected();

    if (!writeAll(link, encodeHeader(request.brightness)))
        return sendFailed(link, 1);
    for (int i = 0; i < sample::kPartCount; ++i) {
        const auto& part = request.parts[static_cast<std::size_t>(i)];
        if (!writeAll(link, encodePartBlock(part)))
            return sendFailed(link, i + 1);
        if (i == sample::kPartCount - 1)
            break; // no pause and no reply after the last part
        pause(part.lineCount * kPausePerLine);
        std::uint8_t reply = 0;
        if (link.readByte(reply) == SerialLink::ReadResult::Failed)
            return sendFailed(link, i + 1);
    }
    // Part 4 gets no reply: only the line tells whether the printer took its end. A printer
    // that hangs up after the last write would otherwise be reported as printed.
    if (!link.drain())
        return sendFailed(link, 4);
    if (!link.close())
        return {PrintOutcome::Status::SendFailed, 4, link.lastError()};
    return {};
}

} // namespace print
