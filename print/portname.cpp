/*
 * Turns the port name the operator typed into a device path, on Unix by way of the COM number if
 * it has one, on Windows by a prefix alone, with an empty name giving an empty path.
 */
#include "portname.h"

#include <algorithm>
#include <cctype>

namespace print {

std::optional<int> comPortNumber(std::string_view name) {
    // Three letters and one to four digits: the number is at most 9999 and cannot overflow.
    if (name.size() < 4 || name.size() > 7)
        return std::nullopt;
    const auto prefix = name.substr(0, 3);
    const bool isCom = std::equal(prefix.begin(), prefix.end(), "COM", [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
    if (!isCom)
        return std::nullopt;
    int n = 0;
    for (const char c : name.substr(3)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || name[3] == '0')
        return std::nullopt;
    return n;
}

std::string unixDevicePath(std::string_view name) {
    if (name.empty())
        return {};
    // COM1 becomes /dev/ttyS0, while COM01, refused for its leading zero, becomes /dev/COM01.
    if (const auto n = comPortNumber(name))
        return "/dev/ttyS" + std::to_string(*n - 1);
    if (name.front() == '/')
        return std::string(name);
    return "/dev/" + std::string(name);
}

std::string windowsDevicePath(std::string_view name) {
    if (name.empty())
        return {};
    if (name.substr(0, 2) == "\\\\")
        return std::string(name);
    return "\\\\.\\" + std::string(name);
}

} // namespace print
