#pragma once

// What serialport_unix.cpp and serialport_win.cpp share beside the class itself: made in
// serialport.cpp.

#include "linkerror.h"

#include <string>

namespace print {

// A failure that its kind tells in full, on the device tried.
LinkError simpleError(LinkError::Kind kind, const std::string& path);

} // namespace print
