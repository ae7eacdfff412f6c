#pragma once

#include "print/bytestream.h"
#include "sample/receipt.h"

// The default sample as the window hands it to the print job right after start: parts 1 and 3
// tall, 2 and 4 normal, of 1, 4, 1 and 6 lines.
inline print::PrintParts defaultPrintParts() {
    const auto& t = sample::defaultSample();
    return {{{t[0], true, 1}, {t[1], false, 4}, {t[2], true, 1}, {t[3], false, 6}}};
}
