// Opens a port with the program's own serial port class, as another user or another program
// would, and tells the outcome on one line: "open", or "kind code group holderPid left", the
// kind as its number in LinkError::Kind, "-" for an empty group, and "left" where the port was
// found left exclusive by nobody ("-" otherwise).
//   port_probe PORT          open, close, leave
//   port_probe --hold PORT   open, say so, keep the port until standard input ends

#include "print/serialport.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool hold = argc == 3 && std::strcmp(argv[1], "--hold") == 0;
    if (argc != 2 && !hold) {
        std::fputs("usage: port_probe [--hold] PORT\n", stderr);
        return 2;
    }
    print::SerialPort port;
    port.setPortName(argv[argc - 1]);
    if (!port.open()) {
        const print::LinkError e = port.lastError();
        std::printf("%d %d %s %ld %s\n", static_cast<int>(e.kind), e.code,
                    e.group.empty() ? "-" : e.group.c_str(), e.holderPid,
                    e.exclusiveLeft ? "left" : "-");
        return 1;
    }
    std::puts("open");
    std::fflush(stdout);
    if (hold) {
        char c = 0;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
    return port.close() ? 0 : 1;
}
