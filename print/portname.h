#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace print {

// "COM1", "COM2", ... (any case, n from 1): the number n, otherwise nothing.
std::optional<int> comPortNumber(std::string_view name);

// The device the operator's port name means on Linux: "COMn" is the n-th serial device
// /dev/ttyS(n-1), an absolute path is itself, any other name lies in /dev.
std::string unixDevicePath(std::string_view name);

// The same on Windows: the name as typed, in the device namespace that "COM10" and above need.
std::string windowsDevicePath(std::string_view name);

} // namespace print
