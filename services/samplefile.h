#pragma once

#include "files.h"

#include "sample/receipt.h"

#include <QString>

#include <optional>

// A sample file read for the window's "Загрузить", for a file named at start and for the
// command line: the four parts, or why not. All or nothing: a file with a bad count line
// anywhere gives no parts.
struct SampleFile {
    sample::PartTexts parts;
    std::optional<FileError> fileError; // the file could not be read
    bool malformed = false;             // read, but no sample file (a bad count line)
    QString message;                    // the operator's sentence for either failure

    bool ok() const { return !fileError && !malformed; }
};

SampleFile loadSampleFile(const QString& path);
