#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tools {

struct DecodedPart {
    bool tall = false;
    std::string text; // Windows-1251, back from the device code
};

struct DecodedReceipt {
    int brightness = 0; // 1 to 8
    std::array<DecodedPart, 4> parts;
    std::string stream; // the bytes as they arrived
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
    // After Error: what was wrong, in Russian.
    const std::string& error() const { return error_; }
    // True while a receipt has begun but not ended.
    bool inReceipt() const { return state_ != State::Brightness; }
    void reset();

  private:
    enum class State { Brightness, Start, Font, Length, Text };
    Event fail(std::string why);

    State state_ = State::Brightness;
    DecodedReceipt receipt_;
    int partsDone_ = 0;
    int remaining_ = 0;
    std::string error_;
};

// The receipt as it would come out of the printer, in UTF-8 for a terminal; tall parts marked.
std::string renderReceipt(const DecodedReceipt& receipt, int number, bool hexDump);
std::string hexDump(const std::string& bytes);

} // namespace tools
