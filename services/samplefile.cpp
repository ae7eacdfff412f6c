#include "samplefile.h"

#include "sample/chekfile.h"

SampleFile loadSampleFile(const QString& path) {
    SampleFile result;
    std::string content;
    if (auto error = readWholeFile(path, content)) {
        result.fileError = std::move(error);
        return result;
    }
    sample::ChekReadResult loaded = sample::readChek(content);
    if (!loaded.ok()) {
        result.badCountLine = std::move(loaded.badCountLine);
        return result;
    }
    result.parts = std::move(loaded.parts);
    return result;
}
