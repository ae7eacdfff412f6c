// libFuzzer target for the ".chek" reader: any bytes must read without a crash or a hang, in
// memory bounded by the file, and whatever loads must save and load back unchanged.

#include "sample/chekfile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const sample::ChekReadResult loaded = sample::readChek(file);
    std::size_t total = 0;
    for (const auto& part : loaded.parts)
        total += part.size();
    // At most 254 lines a part, each no longer than the file, plus their line breaks.
    if (total > size + 4 * sample::kMaxStoredLines * 2)
        std::abort();
    if (!loaded.ok())
        return 0;
    if (sample::partWithTooManyLines(loaded.parts))
        std::abort();
    const sample::ChekReadResult again = sample::readChek(sample::writeChek(loaded.parts));
    if (!again.ok() || again.parts != loaded.parts)
        std::abort();
    return 0;
}
