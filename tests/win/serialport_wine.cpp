// The print job over the Win32 serial port, for a run under wine (tests/win/run_wine.sh):
//   serialport_wine print PORT   the default sample, brightness 4, as the window sends it, with
//                                the bytes that came and were read, in hexadecimal (tellBytes)
//   serialport_wine hold PORT    opens PORT and keeps it until standard input ends
// Every event is one tab-separated line on standard output, failures as data (kind, code,
// path, the system's text): the sentences are made on the Linux side, by the window's own code.

#include "kindnames.h"

#include "defaultjob.h"
#include "print/printjob.h"
#include "print/serialport.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void line(const std::string& text) {
    std::fputs((text + '\n').c_str(), stdout);
    std::fflush(stdout);
}

// One field: the system's text may hold tabs or line breaks.
std::string field(std::string s) {
    for (char& c : s) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return s;
}

std::string describe(const print::LinkError& e) {
    return std::string(kindName(e.kind)) + '\t' + std::to_string(e.code) + '\t' + field(e.path) +
           '\t' + field(e.systemMessage);
}

// The port as the job uses it, telling how long each wait for the printer, the wait for the
// end of part 4 and the final drain at close took.
class ReportingPort final : public print::SerialLink {
  public:
    void setPortName(const std::string& name) override { port_.setPortName(name); }
    bool open() override { return port_.open(); }
    bool isOpen() const override { return port_.isOpen(); }
    bool writeByte(std::uint8_t byte) override { return port_.writeByte(byte); }
    ReadResult readByte(std::uint8_t& byte) override {
        const auto start = Clock::now();
        const ReadResult r = port_.readByte(byte);
        const char* what = r == ReadResult::Byte       ? "reply"
                           : r == ReadResult::TimedOut ? "timeout"
                                                       : "failed";
        line("wait\t" + std::to_string(++waits_) + '\t' + what + '\t' +
             std::to_string(msSince(start)));
        return r;
    }
    std::string readWaiting() override { return port_.readWaiting(); }
    bool notesArrivals() const override { return port_.notesArrivals(); }
    std::vector<print::Arrival> arrivals() override { return port_.arrivals(); }
    bool notesInRealTime() const override { return port_.notesInRealTime(); }
    std::chrono::steady_clock::time_point lastArrival() const override {
        return port_.lastArrival();
    }
    std::chrono::steady_clock::time_point lineLost() const override { return port_.lineLost(); }
    print::WaitingAtOpen waitingAtOpen() const override { return port_.waitingAtOpen(); }
    print::WaitingLeftOut waitingLeftOut() const override { return port_.waitingLeftOut(); }
    bool drain() override {
        const auto start = Clock::now();
        const bool taken = port_.drain();
        line(std::string("drain\t") + (taken ? "taken" : "lost") + '\t' +
             std::to_string(msSince(start)));
        return taken;
    }
    bool close() override {
        if (!port_.isOpen())
            return port_.close();
        const auto start = Clock::now();
        const bool drained = port_.close();
        line(std::string("closed\t") + (drained ? "drained" : "lost") + '\t' +
             std::to_string(msSince(start)));
        return drained;
    }
    print::LinkError lastError() const override { return port_.lastError(); }

  private:
    print::SerialPort port_;
    int waits_ = 0;
};

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

// What the job tells of the bytes: what waited in the port at the open ("waited", the bytes in
// hex, where there were any), each as it came ("came", ms since the open, the bytes in hex),
// the byte each wait took ("took", the part, the byte, how long it had waited in the queue), what
// was read after the last block ("read", the part, the bytes), and when each block's last byte
// was written ("block", the part, ms since the open).
void tellBytes(const print::JobEvent& e) {
    const auto ms = [](std::chrono::microseconds us) { return std::to_string(us.count() / 1000); };
    switch (e.kind) {
    case print::JobEvent::Kind::Open:
        if (!e.bytes.empty())
            line("waited\t" + hex(e.bytes));
        break;
    case print::JobEvent::Kind::Arrived:
        line("came\t" + ms(e.at) + '\t' + hex(e.bytes));
        break;
    case print::JobEvent::Kind::Wait:
        if (!e.bytes.empty())
            line("took\t" + std::to_string(e.part) + '\t' + hex(e.bytes) + '\t' + ms(e.queued));
        break;
    case print::JobEvent::Kind::Read:
        line("read\t" + std::to_string(e.part) + '\t' + hex(e.bytes));
        break;
    case print::JobEvent::Kind::Block:
        line("block\t" + std::to_string(e.part) + '\t' + ms(e.at + e.duration));
        break;
    default:
        break;
    }
}

int printDefaultSample(const std::string& portName) {
    ReportingPort port;
    const auto pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    const auto start = Clock::now();
    // Watched as the window watches it, so the bytes waiting after the last block are read too.
    const print::JobObserver observer{tellBytes, {}};
    const print::PrintOutcome outcome = print::runPrintJob(
        port, pause, {portName, 4, defaultPrintParts()}, [] { line("connected"); }, observer);
    using Status = print::PrintOutcome::Status;
    switch (outcome.status) {
    case Status::Sent:
        line("sent\t" + std::to_string(msSince(start)));
        return 0;
    case Status::PortUnavailable:
        line("refused\t" + describe(outcome.error));
        return 1;
    case Status::PartTooLong:
    case Status::SendFailed:
        break;
    }
    line("failed\t" + std::to_string(outcome.part) + '\t' + describe(outcome.error));
    return 1;
}

int hold(const std::string& portName) {
    print::SerialPort port;
    port.setPortName(portName);
    if (!port.open()) {
        line("refused\t" + describe(port.lastError()));
        return 1;
    }
    line("held");
    while (std::fgetc(stdin) != EOF) {
    }
    port.close();
    line("released");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Lines end in LF alone, as the reader on the Linux side expects.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "print")
        return printDefaultSample(argv[2]);
    if (command == "hold")
        return hold(argv[2]);
    std::fputs("usage: serialport_wine print|hold PORT\n", stderr);
    return 2;
}
