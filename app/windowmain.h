#pragma once

#include <QtGlobal>

// The window's start, in a library of its own (chekprint-window) that the program loads only
// when it opens a window: the command line never loads Qt Widgets or Qt Gui.
extern "C" Q_DECL_EXPORT int chekprintWindow(int argc, char* argv[]);
using ChekprintWindow = int (*)(int, char*[]);
inline constexpr char kWindowEntry[] = "chekprintWindow";
