#pragma once

#include "print/linkerror.h"

#include <array>
#include <string_view>
#include <utility>

// A refused port as one line of text: the Windows program under wine writes the kind's name,
// the Linux side reads it back and makes the operator's sentence.
inline constexpr std::array<std::pair<print::LinkError::Kind, std::string_view>, 13> kKindNames{{
    {print::LinkError::Kind::None, "None"},
    {print::LinkError::Kind::NoPortName, "NoPortName"},
    {print::LinkError::Kind::NotFound, "NotFound"},
    {print::LinkError::Kind::AccessDenied, "AccessDenied"},
    {print::LinkError::Kind::Busy, "Busy"},
    {print::LinkError::Kind::BusyOrDenied, "BusyOrDenied"},
    {print::LinkError::Kind::NotSerialPort, "NotSerialPort"},
    {print::LinkError::Kind::NotAPrinter, "NotAPrinter"},
    {print::LinkError::Kind::SystemConsole, "SystemConsole"},
    {print::LinkError::Kind::Gone, "Gone"},
    {print::LinkError::Kind::WriteTimedOut, "WriteTimedOut"},
    {print::LinkError::Kind::Closed, "Closed"},
    {print::LinkError::Kind::System, "System"},
}};

inline std::string_view kindName(print::LinkError::Kind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind)
            return name;
    }
    return "?";
}

inline bool kindFromName(std::string_view name, print::LinkError::Kind& kind) {
    for (const auto& [k, n] : kKindNames) {
        if (n == name) {
            kind = k;
            return true;
        }
    }
    return false;
}
