// Writes the byte stream of the default sample, as the window sends it at start, to stdout.
// With --part N (1 to 4): that part of the default sample as a box shows it, in UTF-8, a line
// break for each CR LF.

#include "defaultjob.h"
#include "print/bytestream.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char* argv[]) {
    std::string out;
    if (argc == 3 && std::string_view(argv[1]) == "--part") {
        const std::string_view n(argv[2]);
        if (n.size() != 1 || n[0] < '1' || n[0] > '0' + sample::kPartCount)
            return 64;
        out = sample::cp1251ToUtf8(sample::defaultSample()[n[0] - '1']);
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    } else if (argc == 1) {
        out = print::encodeJob(4, defaultPrintParts());
    } else {
        return 64;
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
