// Writes the byte stream of the default sample, as the window sends it at start, to stdout.

#include "print/bytestream.h"
#include "sample/receipt.h"

#include <cstdio>

int main() {
    const auto& t = sample::defaultSample();
    const print::PrintParts parts = {
        {{t[0], true, 1}, {t[1], false, 4}, {t[2], true, 1}, {t[3], false, 6}}};
    const std::string stream = print::encodeJob(4, parts);
    return std::fwrite(stream.data(), 1, stream.size(), stdout) == stream.size() ? 0 : 1;
}
