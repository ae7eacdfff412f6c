#pragma once

// What the program's start does each system's own way: main_unix.cpp, main_win.cpp.

#include "services/windowlibrary.h"
#include "windowmain.h"

#include <QString>

namespace start {

// First of all: where the caller closed a standard descriptor, a placeholder holds its place,
// so that no file the program opens (the serial port among them) is taken for it.
void holdStandardStreams();

// Before the command line runs: its output reaches the console or the pipe it was started
// from, and a reader that has gone away is a failed write, not the program's death.
void prepareCommandLine();

// Whether standard output is a terminal (on Windows, a console).
bool outputIsTerminal();

// Before the window opens: a display that goes away mid-job is a failed write, not the
// program's death. False where no window can open (no display at all).
bool prepareWindow();

// The places the window's library is looked for, first first: beside the program (a build
// folder, Windows), then where the package puts it (CHEK_WINDOW_DIR, relative to the program's
// folder).
inline constexpr int kWindowLibraryPlaces = 2;
// The library in place `which` (0 or 1), shown as a path.
QString windowLibraryPlace(int which);
// The library in place `which` opened, and its entry: Fault::Missing where it is not there,
// another fault where it is there but will not do, None with `entry` set where it will.
services::WindowLibrary openWindowLibrary(int which, ChekprintWindow& entry);

} // namespace start
