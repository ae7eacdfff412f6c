// A printer on a pseudo-terminal: type the path it prints into the port box and press print.
// It decodes the byte stream, answers after parts 1 to 3 as the printer does, and shows each
// receipt as it would come out. Its line keeps the port's speed, as a cable does: a byte has
// reached it once the bytes before it have crossed, and what it sends goes no faster. What it
// does is the printer model's (printermodel.h); here are its port, its signals and its output.

#include "printermodel.h"
#include "printeroptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using tools::Clock;

volatile sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

void usage(std::FILE* out) {
    std::fputs("Виртуальный принтер чеков на псевдотерминале.\n"
               "Использование: chekprint-virtual-printer [параметры]\n"
               "  --silent        не отвечать принтерным байтом после частей 1-3\n"
               "  --slow МС       отвечать с задержкой в МС миллисекунд\n"
               "  --hex           показывать шестнадцатеричный дамп каждого чека\n"
               "  --count N       выйти после N чеков, когда порт закроют\n"
               "  --link ПУТЬ     создать ссылку ПУТЬ на устройство порта\n"
               "  --stream ФАЙЛ   дописывать в ФАЙЛ байты каждого принятого чека\n"
               "  --answer СПИСОК отвечать только после этих частей (через запятую, из 1-3)\n"
               "  --echo          возвращать каждый байт, как заглушка-петля; отвечать, только\n"
               "                  если указан --answer\n"
               "  --echo-first N  возвращать только первые N байт каждого чека, без ответов\n"
               "  --cooked-echo   возвращать байты через линию терминала в обычном режиме\n"
               "                  (^C вместо 03, CR LF вместо CR), без ответов\n"
               "  --delay МС[,МС,МС]\n"
               "                  отвечать на часть через МС миллисекунд после неё (одно число\n"
               "                  для всех частей или по одному на часть), продолжая читать\n"
               "  --reply-bytes N отвечать на часть N байтами\n"
               "  --noise МС      посылать байт помех каждые МС миллисекунд, пока идёт чек;\n"
               "                  отвечать, только если указан --answer\n"
               "  --unpaced       принимать и посылать байты мгновенно, а не со скоростью\n"
               "                  линии 9600 бод (байт за 1,042 мс)\n"
               "  --at-open БАЙТЫ послать БАЙТЫ (шестнадцатеричные, например 06), как только\n"
               "                  программа откроет порт и задаст его настройки (эхо выключено;\n"
               "                  через 200 мс в любом случае); до открытия порт в настройках\n"
               "                  системы по умолчанию (с эхом)\n"
               "  --say МС,ТЕКСТ  послать ТЕКСТ через МС миллисекунд после открытия порта\n"
               "                  (\\r, \\n, \\t, \\\\ и \\xHH в нём - управляющие байты)\n"
               "  --answerback ТЕКСТ\n"
               "                  посылать ТЕКСТ на каждый принятый байт 05 (ENQ), как терминал\n"
               "  --help          эта справка\n",
               out);
}

void say(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void writeAll(int fd, const std::string& bytes) {
    if (!bytes.empty())
        (void)!::write(fd, bytes.data(), bytes.size());
}

// A pseudo-terminal's master, or -1.
int newTerminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0 && (::grantpt(master) != 0 || ::unlockpt(master) != 0)) {
        ::close(master);
        return -1;
    }
    return master;
}

// The printer's port: the master of a new pseudo-terminal, or -1. Raw from the start, so
// nothing is echoed before the program sets its line settings; but a printer that talks at the
// open (`echoAtOpen`) finds the port as the system leaves it (echo on), as a fresh port or one
// put back at close is. Opened and closed once either way: from then on the master tells
// whether anyone has the port open.
int newPort(bool echoAtOpen) {
    const int master = newTerminal();
    if (master < 0)
        return -1;
    if (const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY); slave >= 0) {
        termios tio{};
        if (!echoAtOpen && ::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        ::close(slave);
    }
    return master;
}

// `link` made to name `device`. Only a link (one a killed printer left behind) is replaced: a
// mistyped path must not cost the file that stands there.
bool makeLink(const std::string& link, const std::string& device) {
    struct stat existing = {};
    if (::lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
        ::unlink(link.c_str());
    return ::symlink(device.c_str(), link.c_str()) == 0;
}

// A terminal line in canonical mode, as a terminal program's or a login's (--cooked-echo): its
// echo is the kernel's own. Bytes from the program go in at its master, what the line sends
// back comes out there; its slave is held open, as the program on it would hold it, and what it
// reads is thrown away.
struct TerminalLine {
    int master = -1;
    int slave = -1;
};

bool openTerminalLine(TerminalLine& line) {
    line.master = newTerminal();
    if (line.master >= 0)
        line.slave = ::open(::ptsname(line.master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return line.slave >= 0;
}

// The time from `now` to `wake`, for ppoll; none where it has passed.
timespec timeTo(Clock::time_point wake, Clock::time_point now) {
    const auto ns = std::max<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count(), 0);
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Shows what the printer tells, keeps each receipt's bytes (--stream), hands the terminal line
// (--cooked-echo) its bytes, and waits while the printer is busy (--slow).
void carryOut(tools::PrinterModel& printer, const tools::Options& options, int cookedMaster) {
    for (const auto& told : printer.told()) {
        say(told.text);
        if (told.stream.empty() || options.streamFile.empty())
            continue;
        if (std::FILE* f = std::fopen(options.streamFile.c_str(), "ab")) {
            std::fwrite(told.stream.data(), 1, told.stream.size(), f);
            std::fclose(f);
        }
    }
    if (cookedMaster >= 0)
        writeAll(cookedMaster, printer.toTerminalLine());
    std::this_thread::sleep_until(printer.busyUntil());
}

} // namespace

int main(int argc, char** argv) {
    tools::Options options;
    switch (tools::parseOptions(argc, argv, options)) {
    case tools::Parsed::Run:
        break;
    case tools::Parsed::Help:
        usage(stdout);
        return 0;
    case tools::Parsed::Refused:
        usage(stderr);
        return 2;
    }
    const int master = newPort(!options.atOpen.empty());
    if (master < 0) {
        std::fprintf(stderr, "Не удалось создать псевдотерминал: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string device = ::ptsname(master);
    if (!options.link.empty() && !makeLink(options.link, device)) {
        std::fprintf(stderr, "Не удалось создать ссылку %s: %s\n", options.link.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Each open of the port, the moment it happens (--at-open, --say): the master tells of one
    // only when this loop next looks.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens >= 0)
        ::inotify_add_watch(opens, device.c_str(), IN_OPEN);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    say("Принтер ждёт на порту: " + (options.link.empty() ? device : options.link) + "\n");

    TerminalLine cooked;
    if (options.cookedEcho && !openTerminalLine(cooked)) {
        std::fprintf(stderr, "Не удалось создать линию терминала: %s\n", std::strerror(errno));
        return 1;
    }

    tools::PrinterModel printer(options);
    bool open = false; // the program has the port open
    // While the greeting at the open waits for the program's line settings, they are looked at
    // this often.
    constexpr auto kSettingsLook = std::chrono::milliseconds(1);
    while (!stopRequested) {
        // Up to the next thing the printer has due, and a look at the signals (and at the
        // line's settings, while a greeting waits for them).
        const auto now = Clock::now();
        auto wake = std::min(now + std::chrono::milliseconds(200), printer.next());
        if (printer.awaitsSettings())
            wake = std::min(wake, now + kSettingsLook);
        const timespec timeout = timeTo(wake, now);
        pollfd p[4] = {{master, POLLIN, 0},
                       {opens, POLLIN, 0},
                       {cooked.master, POLLIN, 0},
                       {cooked.slave, POLLIN, 0}};
        const int n = ::ppoll(p, 4, &timeout, nullptr); // those of -1 are passed over
        if (n < 0 && errno != EINTR)
            break;
        const auto at = Clock::now();
        bool opened = false;
        if (n > 0 && (p[1].revents & POLLIN)) {
            char events[4096];
            opened = ::read(opens, events, sizeof events) > 0;
        }
        // The master reports a hang-up for as long as nobody has the port open: a look without
        // it also tells of the open.
        if ((opened || (n >= 0 && !(p[0].revents & POLLHUP))) && !open) {
            open = true;
            printer.opened(at);
        }
        if (printer.awaitsSettings()) {
            termios tio{};
            printer.settingsSeen(::tcgetattr(master, &tio) == 0 && (tio.c_lflag & ECHO) == 0, at);
        }
        if (n > 0 && options.cookedEcho) {
            char back[512];
            if (p[2].revents & POLLIN) {
                const ssize_t echo = ::read(cooked.master, back, sizeof back);
                if (echo > 0)
                    printer.fromTerminalLine({back, static_cast<std::size_t>(echo)}, at);
            }
            if (p[3].revents & POLLIN)
                (void)!::read(cooked.slave, back, sizeof back);
        }
        // Read on any event, a hang-up included: the kernel may report the program's close
        // before the last bytes it wrote (its poll looks at the data first, then at the
        // close), and those bytes are still there to read. Only a read that finds the line
        // closed and empty ends the job.
        ssize_t got = 1;
        if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[256];
            got = ::read(master, buf, sizeof buf);
            if (got > 0)
                printer.arrived({buf, static_cast<std::size_t>(got)}, at);
        }
        if (got <= 0) {
            // Nobody has the port open: the job is over.
            printer.closed(at);
            carryOut(printer, options, cooked.master);
            open = false;
            // After the last receipt asked for, the printer stays on the line until the
            // program has closed the port, as a real one would: leaving earlier fails the
            // program's final drain.
            if (printer.finished())
                break;
            // With no one on the line the master reports a hang-up at once: a nap of 2 ms keeps
            // that from spinning (under 2 % of a core while idle) and keeps the next job's
            // first reply prompt (a nap of 20 ms added up to 20 ms to the program's first wait).
            // An open ends it.
            pollfd nap{opens, POLLIN, 0};
            ::poll(&nap, 1, 2);
            continue;
        }
        printer.advance(at);
        carryOut(printer, options, cooked.master);
        writeAll(master, printer.toSend(Clock::now()));
    }
    if (cooked.master >= 0) {
        ::close(cooked.slave);
        ::close(cooked.master);
    }
    if (!options.link.empty())
        ::unlink(options.link.c_str());
    if (opens >= 0)
        ::close(opens);
    ::close(master);
    return printer.sawABadStream() ? 3 : 0;
}
