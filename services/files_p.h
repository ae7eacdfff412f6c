#pragma once

#include "files.h"

// Shared by the file code of each system (files_unix.cpp, files_win.cpp).
inline FileError ofKind(FileError::Kind kind, int code = 0) {
    return {kind, code, {}};
}
