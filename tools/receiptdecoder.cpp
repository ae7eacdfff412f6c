/*
 * Turns a printer's byte stream back into a receipt and renders it as text. A state machine takes
 * one byte per call: brightness, a start byte, then four parts, each a font byte, a length and
 * that many text bytes. Its state lives between calls, so a stream may arrive in pieces of any
 * size. A finished or failed receipt stays readable until the next byte or a reset, so the caller
 * must render or copy it before feeding more.
 */
#include "receiptdecoder.h"

#include "print/bytestream.h"
#include "print/devicecode.h"
#include "sample/cp1251.h"
#include "sample/receipt.h"

#include <cstdio>

namespace tools {

namespace {

std::string hexByte(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

} // namespace

void ReceiptDecoder::reset() {
    state_ = State::Brightness;
    receipt_ = {};
    partsDone_ = 0;
    remaining_ = 0;
}

// The next byte is taken as the brightness of a new receipt; nothing is skipped to find a
// boundary. `remaining_` may stay stale, since the length byte sets it before it is read again.
ReceiptDecoder::Event ReceiptDecoder::fail(std::string why) {
    error_ = std::move(why);
    state_ = State::Brightness;
    partsDone_ = 0;
    return Event::Error;
}

ReceiptDecoder::Event ReceiptDecoder::feed(std::uint8_t byte) {
    // Cleared here and not at the end, so that `receipt()` still holds the last result after
    // ReceiptDone or Error.
    if (state_ == State::Brightness)
        receipt_ = {};
    receipt_.stream += static_cast<char>(byte);
    // Zero-based, with the current byte already stored: a wrong second byte is reported as byte 1.
    const auto offset = receipt_.stream.size() - 1;
    switch (state_) {
    case State::Brightness:
        if (byte > print::kMaxBrightness - 1)
            return fail("байт " + std::to_string(offset) + ": код яркости " + hexByte(byte) +
                        " вне 0x00..0x07");
        receipt_.brightness = byte + 1;
        state_ = State::Start;
        return Event::None;
    case State::Start:
        if (byte != print::kStartByte)
            return fail("байт " + std::to_string(offset) + ": ожидался 0x04, пришёл " +
                        hexByte(byte));
        state_ = State::Font;
        return Event::None;
    case State::Font:
        if (byte != print::kTallFont && byte != print::kNormalFont)
            return fail("байт " + std::to_string(offset) + ": " + std::to_string(partsDone_ + 1) +
                        " часть, байт шрифта " + hexByte(byte) + " не 0xAA и не 0x00");
        receipt_.parts[static_cast<std::size_t>(partsDone_)].tall = byte == print::kTallFont;
        state_ = State::Length;
        return Event::None;
    case State::Length:
        remaining_ = byte;
        state_ = State::Text;
        break;
    case State::Text:
        receipt_.parts[static_cast<std::size_t>(partsDone_)].text +=
            static_cast<char>(print::fromDeviceCode(byte));
        --remaining_;
        break;
    }
    // Reached from both Length and Text, so a length of 0 completes its part at once, with empty
    // text. A length of 2 returns None here twice, then ends the part on the second text byte.
    if (remaining_ > 0)
        return Event::None;
    ++partsDone_;
    if (partsDone_ < 4) {
        state_ = State::Font;
        return Event::PartDone;
    }
    state_ = State::Brightness;
    partsDone_ = 0;
    return Event::ReceiptDone;
}

std::string hexDump(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04zX ", i);
        out += buf;
        for (std::size_t j = i; j < i + 16 && j < bytes.size(); ++j) {
            // Without the cast, a signed char 0xAA would print as FFFFFFAA.
            std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned char>(bytes[j]));
            out += buf;
        }
        out += '\n';
    }
    return out;
}

std::string renderReceipt(const DecodedReceipt& receipt, int number, bool withHex) {
    std::string out = "===== чек " + std::to_string(number) + ", яркость " +
                      std::to_string(receipt.brightness) + ", " +
                      std::to_string(receipt.stream.size()) + " байт =====\n";
    for (std::size_t i = 0; i < receipt.parts.size(); ++i) {
        // The size counts characters because Windows-1251 has one byte for each; after conversion
        // to UTF-8 it would not.
        const auto& part = receipt.parts[i];
        out += "--- " + std::to_string(i + 1) + " часть, шрифт " +
               (part.tall ? "высокий" : "обычный") + ", " + std::to_string(part.text.size()) +
               " символов ---\n";
        // Tall lines are marked so they stand out as they would on paper.
        const std::string mark = part.tall ? "В| " : " | ";
        for (const auto line : sample::textLines(part.text))
            out += mark + sample::cp1251ToUtf8(line) + '\n';
    }
    out += "===== конец чека " + std::to_string(number) + " =====\n";
    if (withHex)
        out += hexDump(receipt.stream);
    return out;
}

} // namespace tools
