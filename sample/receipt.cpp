/*
 * Supplies the built-in sample, converted from UTF-8 literals to the program's byte form, and the
 * line cutting that other code counts and stores by.
 */
#include "receipt.h"

#include "cp1251.h"

namespace sample {

namespace {

PartTexts makeDefaultSample() {
    const char* const utf8[kPartCount] = {
        "  ООО \"ОБРАЗЕЦ\"\r\n",
        "\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\r\n"
        "ОТД1     *400.00\r\n"
        "ОТД2   *13000.00\r\n"
        "\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\r\n",
        "ИТОГ   *13400.00\r\n",
        "20:44   20.08.08\r\n"
        "КАССИР1  N2\r\n"
        "ТАЛИР N1234567\r\n"
        "ИНН 123456789000\r\n"
        " <ПФП 00000013>\r\n"
        "     СПАСИБО\r\n",
    };
    PartTexts parts;
    for (int i = 0; i < kPartCount; ++i)
        parts[static_cast<std::size_t>(i)] = utf8ToCp1251(utf8[i]);
    return parts;
}

} // namespace

const PartTexts& defaultSample() {
    // Built on the first call and shared by all later ones; the reference stays valid until the
    // program ends.
    static const PartTexts parts = makeDefaultSample();
    return parts;
}

// The lines are views into `text`, which must outlive them unchanged. "A", two breaks and "B" give
// three lines, the middle one empty; a lone LF does not cut.
std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find(kLineBreak);
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + kLineBreak.size());
    }
    return lines;
}

} // namespace sample
