/*
 * Reads a sample file whole, parses it, then measures its lines; the first step that fails returns
 * its own reason, so the parts are filled only when all three pass.
 */
#include "samplefile.h"

#include "sample/chekfile.h"

#include <algorithm>

namespace services {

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
    std::size_t start = 0;
    for (int line = 1; start < content.size(); ++line) {
        // A last line without a line feed ends at the end of the content.
        const std::size_t end = std::min(content.find('\n', start), content.size());
        const bool cr = end > start && content[end - 1] == '\r';
        // The line break does not count: 8192 bytes and CR LF pass, 8193 do not.
        if (end - start - (cr ? 1 : 0) > kMaxSampleLineBytes) {
            result.longLine = line;
            return result;
        }
        start = end + 1;
    }
    result.parts = std::move(loaded.parts);
    return result;
}

} // namespace services
