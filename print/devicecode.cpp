/*
 * Shifts the capitals by 64 between the two encodings: 0xC1 goes out as 0x81.
 */
#include "devicecode.h"

namespace print {

unsigned char kodirowka(unsigned char byte) {
    return byte >= 0xC0 && byte <= 0xDF ? static_cast<unsigned char>(byte - 64) : byte;
}

unsigned char fromDeviceCode(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? static_cast<unsigned char>(byte + 64) : byte;
}

} // namespace print
