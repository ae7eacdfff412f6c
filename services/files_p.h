#pragma once

#include "files.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace services {

// Shared by the file code of each system (files_unix.cpp, files_win.cpp).
inline FileError ofKind(FileError::Kind kind, int code = 0) {
    return {kind, code, {}};
}

// Room for reading a file of `size` bytes: its size and one byte more, which tells that it grew
// while it was read. Room for the largest file allowed would cost every load a 1 MiB memset
// (more than the command line's whole start). A file that grows gets more, up to one byte past
// the limit, where it is cut off.
inline std::size_t readRoom(std::int64_t size) {
    return static_cast<std::size_t>(std::min(size, kMaxSampleFileBytes)) + 1;
}
inline void growRoom(std::string& data) {
    const auto most = static_cast<std::size_t>(kMaxSampleFileBytes) + 1;
    data.resize(std::min(most, data.size() * 2));
}

} // namespace services
