#pragma once

#include "files.h"

#include "sample/receipt.h"

#include <QString>

#include <optional>
#include <string>

// A sample file read for the window's "Загрузить", for a file named at start and for the
// command line: the four parts, or why not, as data (texts::loadFailed says it). All or
// nothing: a file with a bad count line anywhere gives no parts.
struct SampleFile {
    sample::PartTexts parts;
    std::optional<FileError> fileError;      // the file could not be read
    std::optional<std::string> badCountLine; // read, but no sample file: the first bad line

    bool ok() const { return !fileError && !badCountLine; }
};

SampleFile loadSampleFile(const QString& path);
