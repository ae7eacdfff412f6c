#pragma once

#include "bytestream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace print {

// What a printer makes of one print job's stream: the inverse of encodeJob. Each part's
// lineCount is the number of text lines the paper gets.
struct DecodedReceipt {
    int brightness = 0; // 1 to 8
    PrintParts parts;
    std::string stream; // the bytes as they arrived
};

// Why a stream is no print job, as data: the reader of the stream says it in its own words.
struct DecodeError {
    enum class Kind {
        None,
        BadBrightness, // the first byte is no brightness code 0x00..0x07
        NoStartByte,   // the second byte is not 0x04
        BadFontByte,   // a part's font byte is neither 0xAA nor 0x00
        Truncated,     // the stream ended inside a receipt
        TrailingBytes, // bytes behind the last part of a whole-stream decode
    };
    Kind kind = Kind::None;
    std::size_t offset = 0; // of the offending byte; Truncated: the stream's length
    std::uint8_t byte = 0;  // the offending byte
    int part = 0;           // BadFontByte, Truncated: the part (1 to 4) being read, 0 before it

    explicit operator bool() const { return kind != Kind::None; }
};

// Reads the print job's byte stream as the printer does, one byte at a time.
class ReceiptDecoder {
  public:
    enum class Event { None, PartDone, ReceiptDone, Error };

    Event feed(std::uint8_t byte);
    // After PartDone: how many parts of the current receipt are complete.
    int partsDone() const { return partsDone_; }
    // After ReceiptDone: the receipt; after Error: what was read so far.
    const DecodedReceipt& receipt() const { return receipt_; }
    // After Error: what was wrong.
    const DecodeError& error() const { return error_; }
    // True while a receipt has begun but not ended.
    bool inReceipt() const { return state_ != State::Brightness; }
    // Where a stream that ends now is cut off; no error when no receipt has begun.
    DecodeError truncation() const;
    void reset();

  private:
    enum class State { Brightness, Start, Font, Length, Text };
    Event fail(DecodeError::Kind kind, std::uint8_t byte);

    State state_ = State::Brightness;
    DecodedReceipt receipt_;
    int partsDone_ = 0;
    int remaining_ = 0;
    DecodeError error_;
};

struct DecodeResult {
    DecodedReceipt receipt; // what was read, also up to an error
    DecodeError error;
    bool ok() const { return !error; }
};

// The whole stream of exactly one receipt, as the preview and the tests read it.
DecodeResult decodeJob(std::string_view stream);

} // namespace print
