#pragma once

#include <array>
#include <string>

namespace tools {

// How the virtual printer behaves, as its command line says (chekprint-virtual-printer --help).
struct Options {
    bool silent = false;
    int slowMs = 0;
    bool hex = false;
    int count = 0; // receipts to take before leaving; 0: until interrupted
    std::string link;
    std::string streamFile;
    std::array<bool, 3> answers{true, true, true}; // --answer: the parts 1 to 3 that get a reply
    bool answersGiven = false;
    // Every byte sent back as it comes, as a loopback plug does; no replies unless --answer.
    bool echo = false;
    int echoFirst = -1;      // --echo-first: only so many bytes of each receipt come back
    bool cookedEcho = false; // back through a terminal line in canonical mode
    // --delay: each part's reply that long after the part came, the printer reading on meanwhile.
    std::array<int, 3> delayMs{0, 0, 0};
    int replyBytes = 1; // --reply-bytes: bytes in each reply
    // --noise: a byte of noise that often while a receipt comes; no replies unless --answer.
    int noiseMs = 0;
    bool unpaced = false;   // --unpaced: every byte at once, not at the line's speed
    std::string atOpen;     // --at-open: sent the moment the program opens the port
    int sayMs = -1;         // --say: so long after the open,
    std::string sayText;    // this is sent, as a getty's prompt
    std::string answerback; // --answerback: sent for each 05 received, as a terminal's
};

enum class Parsed {
    Run,     // the options are in `Options`
    Help,    // --help: the usage, status 0
    Refused, // a wrong line: the usage, status 2
};

// The options as GNU programs take them (getopt_long): "--delay 100" and "--delay=100" alike,
// a whole name or a prefix that is one name's only. What comes before --help is read first: a
// wrong option there is refused.
Parsed parseOptions(int argc, char** argv, Options& o);

} // namespace tools
