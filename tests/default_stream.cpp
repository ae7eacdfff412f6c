// Writes the byte stream of the default sample, as the window sends it at start, to stdout.

#include "defaultjob.h"
#include "print/bytestream.h"
#include "sample/receipt.h"

#include <cstdio>

int main() {
    const std::string stream = print::encodeJob(4, defaultPrintParts());
    return std::fwrite(stream.data(), 1, stream.size(), stdout) == stream.size() ? 0 : 1;
}
