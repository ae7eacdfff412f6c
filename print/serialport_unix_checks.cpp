#include "serialport.h"
#include "serialport_unix_p.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace print {

LinkError linkErrorFromErrno(int error, const std::string& path) {
    LinkError e;
    e.kind = kindFromErrno(error);
    e.code = error;
    e.path = path;
    e.systemMessage = std::strerror(error);
    return e;
}

// Linux's fixed terminal numbers (Documentation/admin-guide/devices.txt): 5,0 /dev/tty (the
// caller's own terminal), 5,1 /dev/console, 5,2 /dev/ptmx (each open makes a new
// pseudo-terminal, so a job would go nowhere), 4,0..63 the virtual consoles; 4,64 and up are
// the serial ports /dev/ttyS*.
bool isConsoleOrMultiplexer(dev_t rdev) {
    const unsigned maj = major(rdev);
    const unsigned min = minor(rdev);
    return (maj == 5 && min <= 2) || (maj == 4 && min < 64);
}

bool isActiveConsole(dev_t rdev, const std::string& consoleList) {
    std::ifstream list(consoleList);
    std::string name;
    while (list >> name) {
        struct stat st = {};
        if (name.find("..") == std::string::npos && ::stat(("/dev/" + name).c_str(), &st) == 0 &&
            S_ISCHR(st.st_mode) && st.st_rdev == rdev)
            return true;
    }
    return false;
}

bool isSystemConsole(const std::string& device, const std::string& consoleList) {
    struct stat st = {};
    return ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           isActiveConsole(st.st_rdev, consoleList);
}

namespace {

template <typename F> void forEachProcess(F&& f) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        if (f(pid))
            break;
    }
    ::closedir(proc);
}

} // namespace

// A terminal that some process has as its controlling terminal carries a session (a shell, a
// login), never a printer; the virtual printer's pseudo-terminal has none.
bool isSessionTerminal(dev_t rdev) {
    bool found = false;
    forEachProcess([&](long pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        // The command in field 2 may hold blanks and parentheses: count from the last ')'.
        const auto paren = line.rfind(')');
        if (paren == std::string::npos)
            return false;
        std::istringstream fields(line.substr(paren + 1));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0;
        unsigned long ttyNr = 0;
        if (!(fields >> state >> ppid >> pgrp >> session >> ttyNr) || ttyNr == 0)
            return false;
        // The kernel's encoding of tty_nr: minor's low byte, major, minor's high bits.
        const unsigned maj = (ttyNr >> 8) & 0xfffU;
        const unsigned min = (ttyNr & 0xffU) | ((ttyNr >> 12) & 0xfff00U);
        found = maj == major(rdev) && min == minor(rdev);
        return found;
    });
    return found;
}

std::string commandOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!cmd.empty() && cmd.back() == '\0')
        cmd.pop_back();
    if (cmd.empty()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, cmd);
    }
    // The arguments between the NULs may hold anything: a line break would split the status
    // line, an escape would act on the terminal that reads standard error.
    for (char& c : cmd) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    // Enough to recognise the program in a status line, cut between UTF-8 characters.
    constexpr std::size_t kShown = 60;
    if (cmd.size() > kShown) {
        std::size_t cut = kShown - 3;
        while (cut > 0 && (static_cast<unsigned char>(cmd[cut]) & 0xC0U) == 0x80U)
            --cut;
        cmd = cmd.substr(0, cut) + "...";
    }
    return cmd;
}

namespace {

// The holder of the flock on the device node, from /proc/locks: readable by every user,
// unlike other users' /proc/PID/fd.
long flockHolder(const struct stat& node) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF"; "1: -> FLOCK ..." is a waiter.
        std::istringstream f(line);
        std::string id, type, mode, access, where;
        long pid = 0;
        if (!(f >> id >> type) || type != "FLOCK" || !(f >> mode >> access >> pid >> where))
            continue;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &maj, &min, &ino) == 3 &&
            maj == major(node.st_dev) && min == minor(node.st_dev) && ino == node.st_ino &&
            pid != ::getpid())
            return pid;
    }
    return 0;
}

} // namespace

// The pseudo-terminal number K of /dev/pts/K, or -1 for any other device. Linux numbers the
// slaves from 136,0 (Documentation/admin-guide/devices.txt: majors 136 to 143, 256 a major
// before minors grew past 8 bits).
long ptsIndex(dev_t rdev) {
    const unsigned maj = major(rdev);
    if (maj < 136 || maj > 143)
        return -1;
    return static_cast<long>(maj - 136) * 256 + static_cast<long>(minor(rdev));
}

namespace {

// The pseudo-terminal whose master the descriptor holds, from its "tty-index:" line in
// /proc/PID/fdinfo; -1 where there is none.
long masterIndex(const std::string& fdinfo) {
    std::ifstream info(fdinfo);
    std::string line;
    while (std::getline(info, line)) {
        long index = -1;
        if (std::sscanf(line.c_str(), "tty-index: %ld", &index) == 1)
            return index;
    }
    return -1;
}

} // namespace

namespace {

// Any other process with the device open (seen for our own user, or for every one as root).
// The process that holds the master of this very pseudo-terminal made it and is the line's far
// end, not a rival for the replies: socat's null-modem pair and a program's openpty() keep the
// slave open too, and closing them would take the port away.
struct DeviceUsers {
    long holder = 0; // the first seen with the device open, not being its far end
    long farEnd = 0; // the first seen with its pseudo-terminal's master open
};

// Looks at every process until `enough` says what was found is enough.
template <typename Enough> DeviceUsers deviceUsers(dev_t rdev, Enough enough) {
    const dev_t ptmx = makedev(5, 2); // /dev/ptmx and /dev/pts/ptmx alike
    const long index = ptsIndex(rdev);
    DeviceUsers users;
    forEachProcess([&](long pid) {
        const std::string proc = "/proc/" + std::to_string(pid);
        DIR* fds = ::opendir((proc + "/fd").c_str());
        if (!fds)
            return false;
        bool holdsDevice = false;
        bool farEnd = false;
        while (const dirent* fd = ::readdir(fds)) {
            struct stat st = {};
            if (fd->d_name[0] == '.' || ::stat((proc + "/fd/" + fd->d_name).c_str(), &st) != 0 ||
                !S_ISCHR(st.st_mode))
                continue;
            if (st.st_rdev == rdev)
                holdsDevice = true;
            else if (index >= 0 && st.st_rdev == ptmx &&
                     masterIndex(proc + "/fdinfo/" + fd->d_name) == index)
                farEnd = true;
        }
        ::closedir(fds);
        if (holdsDevice && !farEnd && users.holder == 0)
            users.holder = pid;
        if (farEnd && users.farEnd == 0)
            users.farEnd = pid;
        return enough(users);
    });
    return users;
}

} // namespace

long descriptorHolder(dev_t rdev) {
    return deviceUsers(rdev, [](const DeviceUsers& u) { return u.holder != 0; }).holder;
}

long farEndHolder(dev_t rdev) {
    if (ptsIndex(rdev) < 0)
        return 0;
    return deviceUsers(rdev, [](const DeviceUsers& u) { return u.farEnd != 0; }).farEnd;
}

LinkError busyError(const std::string& path, const struct stat& node, bool exclusive) {
    LinkError e = linkErrorFromErrno(EBUSY, path);
    e.holderPid = flockHolder(node);
    if (e.holderPid == 0)
        e.holderPid = descriptorHolder(node.st_rdev);
    if (e.holderPid != 0) {
        e.holderCommand = commandOf(e.holderPid);
    } else if (exclusive) {
        e.exclusiveLeft = true;
        e.farEndPid = farEndHolder(node.st_rdev);
        if (e.farEndPid != 0)
            e.farEndCommand = commandOf(e.farEndPid);
    }
    return e;
}

// The group to join is named only where joining it would help: the group may read and
// write the device, and it is not root's.
LinkError accessError(int error, const std::string& path, const struct stat& node) {
    LinkError e = linkErrorFromErrno(error, path);
    const mode_t rw = S_IRGRP | S_IWGRP;
    if (node.st_gid != 0 && (node.st_mode & rw) == rw) {
        if (const group* g = ::getgrgid(node.st_gid))
            e.group = g->gr_name;
    }
    return e;
}

} // namespace print
