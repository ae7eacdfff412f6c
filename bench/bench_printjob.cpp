// One print job of the default sample over a real pseudo-terminal to the virtual printer,
// answering at once (--unpaced: not after each part's time on a line at 9600 baud, which the job
// does not wait for), against its floor: the 900 ms of pauses the printer needs and the wait for
// the line to take the end of part 4. Runs with no observer and with the exchange log the
// window and the command line keep, in turn, in the same run.

#include "defaultjob.h"
#include "print/bytestream.h"
#include "print/printjob.h"
#include "print/serialport.h"
#include "sample/receipt.h"
#include "services/exchangelog.h"
#include "services/messages.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    int out[2];
    if (::pipe(out) != 0)
        return 1;
    const pid_t printer = ::fork();
    if (printer == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(VIRTUAL_PRINTER, VIRTUAL_PRINTER, "--unpaced", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const std::string port = line.substr(line.rfind(' ') + 1);
    // Keep reading what the printer shows, so its output never blocks it.
    std::thread drain([fd = out[0]] {
        char buf[4096];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
    });

    const print::PrintRequest request{port, 4, defaultPrintParts()};
    const print::Pause sleep = [](std::chrono::milliseconds ms) {
        std::this_thread::sleep_for(ms);
    };
    const print::Pause none = [](std::chrono::milliseconds) {};
    print::SerialPort link;
    std::size_t logBytes = 0;
    const auto job = [&](const print::Pause& pause, bool observed, std::vector<double>& ms) {
        services::ExchangeLog log(QString::fromStdString(port), QDateTime::currentDateTime());
        print::JobObserver observer;
        if (observed)
            observer.onEvent = [&log](const print::JobEvent& e) { log.add(e); };
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = print::runPrintJob(link, pause, request, {}, observer);
        if (observed) {
            log.finish(outcome, texts::printStatus(outcome));
            logBytes = static_cast<std::size_t>(log.text().toUtf8().size());
        }
        const auto end = std::chrono::steady_clock::now();
        if (outcome.status != print::PrintOutcome::Status::Sent) {
            std::fprintf(stderr, "job failed: %s (%d)\n", outcome.error.path.c_str(),
                         outcome.error.code);
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        return true;
    };
    // One job without the log, one with it, in turn, so that the load of other programs on the
    // machine falls on both alike.
    std::vector<double> ms;
    std::vector<double> watched;
    std::vector<double> bare;
    for (int i = 0; i < runs; ++i) {
        if (!job(sleep, false, ms) || !job(sleep, true, watched) || !job(none, false, bare))
            return 1;
    }
    std::sort(bare.begin(), bare.end());
    std::sort(ms.begin(), ms.end());
    std::sort(watched.begin(), watched.end());
    const double median = ms[ms.size() / 2];
    const double medianWatched = watched[watched.size() / 2];
    // A pseudo-terminal tells nothing of what its reader took, so the job gives the end of part 4
    // the time it needs at 9600 baud (1.042 ms a byte) and the port's margin.
    const double tail =
        static_cast<double>(print::encodePartBlock(request.parts[3]).size()) * 1.042 +
        static_cast<double>(link.drainMargin.count());
    const double floor = 900.0 + tail;
    std::printf("print job, default sample: median %.1f ms over %zu runs (min %.1f, max %.1f)\n",
                median, ms.size(), ms.front(), ms.back());
    std::printf("ratio to the %.0f ms it must take (900 ms of pauses, %.0f ms for the end of "
                "part 4): %.4f (aim: 1.02 or less)\n",
                floor, tail, median / floor);
    std::printf("with the exchange log kept (%zu bytes of UTF-8): median %.1f ms (min %.1f, max "
                "%.1f), ratio %.4f (aim: 1.01 or less)\n",
                logBytes, medianWatched, watched.front(), watched.back(), medianWatched / floor);
    std::printf("the same job without pauses (open, 213 writes, 3 replies, drain, close): "
                "median %.2f ms\n",
                bare[bare.size() / 2]);
    ::kill(printer, SIGTERM);
    ::waitpid(printer, nullptr, 0);
    drain.join();
    return 0;
}
