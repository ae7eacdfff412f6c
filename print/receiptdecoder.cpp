/*
 * Rebuilds a receipt from a print job's bytes with a state machine that takes one byte per call. A
 * brightness byte and a start byte lead in, then each part brings a font byte, a length byte and
 * that many text bytes. decodeJob() drives feed() over a whole stream and stops at the first error
 * or completed receipt.
 */
#include "receiptdecoder.h"

#include "devicecode.h"
#include "sample/receipt.h"

namespace print {

namespace {

constexpr auto kParts = static_cast<std::size_t>(sample::kPartCount);

int lineCount(const std::string& text) {
    return static_cast<int>(sample::textLines(text).size());
}

} // namespace

void ReceiptDecoder::reset() {
    state_ = State::Brightness;
    receipt_ = {};
    partsDone_ = 0;
    remaining_ = 0;
}

// The offset is the count of bytes taken, one past the last. A cut after two finished parts
// reports part 3.
DecodeError ReceiptDecoder::truncation() const {
    if (!inReceipt())
        return {};
    return {DecodeError::Kind::Truncated, receipt_.stream.size(), 0,
            state_ == State::Start ? 0 : partsDone_ + 1};
}

// feed() has already appended the bad byte, so its offset is size - 1. error_ must be filled
// before partsDone_ is cleared, as it names the part.
ReceiptDecoder::Event ReceiptDecoder::fail(DecodeError::Kind kind, std::uint8_t byte) {
    error_ = {kind, receipt_.stream.size() - 1, byte,
              kind == DecodeError::Kind::BadFontByte ? partsDone_ + 1 : 0};
    state_ = State::Brightness;
    partsDone_ = 0;
    return Event::Error;
}

ReceiptDecoder::Event ReceiptDecoder::feed(std::uint8_t byte) {
    // Cleared only when the next receipt begins, so receipt() stays readable after ReceiptDone or
    // Error.
    if (state_ == State::Brightness)
        receipt_ = {};
    receipt_.stream += static_cast<char>(byte);
    auto& part = receipt_.parts[static_cast<std::size_t>(partsDone_) % kParts];
    switch (state_) {
    case State::Brightness:
        if (byte > kMaxBrightness - kMinBrightness)
            return fail(DecodeError::Kind::BadBrightness, byte);
        receipt_.brightness = byte + kMinBrightness;
        state_ = State::Start;
        return Event::None;
    case State::Start:
        if (byte != kStartByte)
            return fail(DecodeError::Kind::NoStartByte, byte);
        state_ = State::Font;
        return Event::None;
    case State::Font:
        if (byte != kTallFont && byte != kNormalFont)
            return fail(DecodeError::Kind::BadFontByte, byte);
        part.tall = byte == kTallFont;
        state_ = State::Length;
        return Event::None;
    case State::Length:
        remaining_ = byte;
        state_ = State::Text;
        // Falls to the shared check below, so a length of 0 ends the part at once, without
        // entering Text. A length of 2 gives None, None, then PartDone or ReceiptDone.
        break;
    case State::Text:
        part.text += static_cast<char>(fromDeviceCode(byte));
        --remaining_;
        break;
    }
    if (remaining_ > 0)
        return Event::None;
    part.lineCount = lineCount(part.text);
    ++partsDone_;
    if (partsDone_ < sample::kPartCount) {
        state_ = State::Font;
        return Event::PartDone;
    }
    state_ = State::Brightness;
    partsDone_ = 0;
    return Event::ReceiptDone;
}

DecodeResult decodeJob(std::string_view stream) {
    ReceiptDecoder decoder;
    DecodeResult result;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(stream[i]);
        switch (decoder.feed(byte)) {
        case ReceiptDecoder::Event::None:
        case ReceiptDecoder::Event::PartDone:
            break;
        case ReceiptDecoder::Event::Error:
            return {decoder.receipt(), decoder.error()};
        case ReceiptDecoder::Event::ReceiptDone:
            result.receipt = decoder.receipt();
            // The receipt is complete and returned, yet ok() is false.
            if (i + 1 < stream.size())
                result.error = {DecodeError::Kind::TrailingBytes, i + 1,
                                static_cast<std::uint8_t>(stream[i + 1]), 0};
            return result;
        }
    }
    // Empty, or cut off inside the receipt.
    result.receipt = decoder.receipt();
    // truncation() reports no error before a receipt has begun, so an empty stream needs its own.
    result.error = decoder.inReceipt() ? decoder.truncation()
                                       : DecodeError{DecodeError::Kind::Truncated, 0, 0, 0};
    return result;
}

} // namespace print
