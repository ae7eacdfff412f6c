#pragma once

#include "files.h"

#include "sample/receipt.h"

#include <QString>

#include <optional>
#include <string>

namespace services {

// A sample file read for the window's "Загрузить", for a file named at start and for the
// command line: the four parts, or why not, as data (texts::loadFailed says it). All or
// nothing: a file with a bad count line anywhere gives no parts.
struct SampleFile {
    sample::PartTexts parts;
    std::optional<FileError> fileError;      // the file could not be read
    std::optional<std::string> badCountLine; // read, but no sample file: the first bad line
    int longLine = 0; // a sample file, but its line `longLine` (from 1) is over kMaxSampleLineBytes

    bool ok() const { return !fileError && !badCountLine && longLine == 0; }
};

// The longest line a sample file may hold. A part of more than 254 characters cannot be
// printed, so no useful sample comes near it; and a longer line costs a keystroke more than a
// frame (16 ms) in the text box, which lays a paragraph out whole: 3.4 ms at 4,096 characters,
// 15 ms at 16,384, 2.5 s at 1 MB (bench_textbox).
inline constexpr std::size_t kMaxSampleLineBytes = 8192;

SampleFile loadSampleFile(const QString& path);

} // namespace services
