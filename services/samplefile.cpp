#include "samplefile.h"

#include "messages.h"

#include "sample/chekfile.h"

SampleFile loadSampleFile(const QString& path) {
    SampleFile result;
    std::string content;
    if (auto error = readWholeFile(path, content)) {
        result.message = texts::loadFailed(path, *error);
        result.fileError = std::move(error);
        return result;
    }
    sample::ChekReadResult loaded = sample::readChek(content);
    if (!loaded.ok()) {
        result.malformed = true;
        result.message = texts::badCountLine(*loaded.badCountLine);
        return result;
    }
    result.parts = std::move(loaded.parts);
    return result;
}
