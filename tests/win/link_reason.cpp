// Reads the lines that serialport_wine writes under wine and prints, for each job's end, the
// status text the window shows for it, made by the window's own texts::printStatus. A refusal
// whose kind is not what kindFromWin32 makes of its code fails (status 3): the Windows port and
// this side must classify alike.

#include "kindnames.h"

#include "services/messages.h"

#include <QTextStream>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (const char c : line) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// kind, code, path, the system's text, from `f[first]` on.
bool readError(const std::vector<std::string>& f, std::size_t first, print::LinkError& e) {
    if (f.size() < first + 4 || !kindFromName(f[first], e.kind))
        return false;
    try {
        e.code = std::stoi(f[first + 1]);
    } catch (const std::exception&) {
        return false;
    }
    e.path = f[first + 2];
    e.systemMessage = f[first + 3];
    return true;
}

} // namespace

int main() {
    QTextStream out(stdout);
    int status = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto f = fields(line);
        print::PrintOutcome outcome;
        using Status = print::PrintOutcome::Status;
        if (f[0] == "sent") {
            outcome.status = Status::Sent;
        } else if (f[0] == "refused" && readError(f, 1, outcome.error)) {
            outcome.status = Status::PortUnavailable;
        } else if (f[0] == "failed" && f.size() > 1 && readError(f, 2, outcome.error)) {
            outcome.status = Status::SendFailed;
            outcome.part = std::atoi(f[1].c_str());
        } else {
            if (f[0] == "refused" || f[0] == "failed") {
                out << "unreadable: " << QString::fromStdString(line) << '\n';
                status = 3;
            }
            continue;
        }
        const auto& e = outcome.error;
        // The port's open alone knows that a refused COM port may be held rather than denied.
        constexpr int kAccessDenied = 5;
        const bool heldOrDenied = e.kind == print::LinkError::Kind::BusyOrDenied &&
                                  e.code == kAccessDenied && f[0] == "refused";
        if (e.code != 0 && !heldOrDenied &&
            print::kindFromWin32(static_cast<unsigned long>(e.code)) != e.kind) {
            const auto name = kindName(e.kind);
            out << "kind " << QLatin1String(name.data(), static_cast<qsizetype>(name.size()))
                << " does not follow from code " << e.code << '\n';
            status = 3;
        }
        out << texts::printStatus(outcome) << '\n';
    }
    return status;
}
