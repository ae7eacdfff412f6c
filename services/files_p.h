#pragma once

#include "files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace services {

// Shared by the file code of each system (files_unix.cpp, files_win.cpp).
inline FileError ofKind(FileError::Kind kind, int code = 0) {
    return {kind, code, {}};
}

// A whole file of `size` bytes, as the system gave its size, read through `readSome(buffer,
// room, error)`: the count read, 0 at its end, or -1 with `error` set. The room is its size and
// one byte more, which tells that it grew while it was read: room for the largest file allowed
// would cost every load a 1 MiB memset (more than the command line's whole start). A file that
// grows gets more, up to one byte past the limit, where it is refused as too large.
template <typename ReadSome>
std::optional<FileError> readToEnd(std::int64_t size, ReadSome readSome, std::string& content) {
    const auto most = static_cast<std::size_t>(kMaxSampleFileBytes) + 1;
    std::string data(static_cast<std::size_t>(std::min(size, kMaxSampleFileBytes)) + 1, '\0');
    std::size_t got = 0;
    while (got < most) {
        if (got == data.size())
            data.resize(std::min(most, data.size() * 2));
        FileError error;
        const long long n = readSome(data.data() + got, data.size() - got, error);
        if (n < 0)
            return error;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == most)
        return ofKind(FileError::Kind::TooLarge);
    data.resize(got);
    content = std::move(data);
    return std::nullopt;
}

} // namespace services
