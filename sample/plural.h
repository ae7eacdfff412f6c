#pragma once

namespace sample {

// The Russian noun after a count: 1 символ, 2 символа, 5 символов, 11 символов, 21 символ.
// `one` follows 1, 21, 101; `few` 2 to 4, 22 to 24; `many` 0, 5 to 20, 25 to 30, 111 to 114.
// The same forms in the genitive ("после 1 байта, после 5 байт") follow the same counts.
// Text: a string literal, QString, std::string_view.
template <class Text> Text plural(long long count, Text one, Text few, Text many) {
    const long long n = count < 0 ? -count : count;
    const long long tens = n % 100;
    const long long ones = n % 10;
    if (tens >= 11 && tens <= 14)
        return many;
    if (ones == 1)
        return one;
    if (ones >= 2 && ones <= 4)
        return few;
    return many;
}

} // namespace sample
