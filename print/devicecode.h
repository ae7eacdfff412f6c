#pragma once

namespace print {

// The printer takes the Windows-1251 capitals "А" to "Я" (0xC0 to 0xDF) at their code page 866
// places (0x80 to 0x9F); every other byte goes out as it is.
unsigned char kodirowka(unsigned char byte);

// Back from the device code, as a printer reads it: 0x80 to 0x9F are the capitals.
unsigned char fromDeviceCode(unsigned char byte);

} // namespace print
