#pragma once

// What serialport_unix.cpp and serialport_win.cpp share beside the class itself (made in
// serialport.cpp), and the part of the port each system keeps, seen by these files alone.

#include "linkerror.h"
#include "serialport.h"

#include <string>
#ifndef _WIN32
#include <termios.h>
#endif

namespace print {

struct SerialPort::System {
#ifdef _WIN32
    void* handle = nullptr;
    void* guard = nullptr; // claimPort(): our own mark that the device is in use
    void* wake = nullptr;  // ends the watch's wait for bytes
#else
    int fd = -1;
    int wake[2] = {-1, -1};      // a pipe that ends the watch's wait for bytes
    bool pseudoTerminal = false; // counts nothing queued: its reader has the bytes at once
    termios saved{};             // the device's settings before our open, put back at close
#endif
};

// The device the port's name means on this system (portname.h), or "" for none.
std::string systemDevicePath(const std::string& name);

// A failure that its kind tells in full, on the device tried.
LinkError simpleError(LinkError::Kind kind, const std::string& path);

} // namespace print
