#include "printermodel.h"

#include "sample/cp1251.h"
#include "sample/plural.h"
#include "sample/receipt.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tools {

namespace {

constexpr unsigned char kReply = 0x06;
constexpr unsigned char kEnq = 0x05; // a terminal's query for its answerback (--answerback)

std::string hexByte(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

std::string hexDump(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04zX ", i);
        out += buf;
        for (std::size_t j = i; j < i + 16 && j < bytes.size(); ++j) {
            std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned char>(bytes[j]));
            out += buf;
        }
        out += '\n';
    }
    return out;
}

// "1 символ", "2 символа", "5 символов": the count and the noun's form for it.
std::string count(std::size_t n, const char* one, const char* few, const char* many) {
    return std::to_string(n) + ' ' + sample::plural(static_cast<long long>(n), one, few, many);
}

// What was wrong with the stream and where, for the technician at the terminal.
std::string describe(const print::DecodeError& e) {
    using Kind = print::DecodeError::Kind;
    const std::string at = "байт " + std::to_string(e.offset) + ": ";
    switch (e.kind) {
    case Kind::None:
        break;
    case Kind::BadBrightness:
        return at + "код яркости " + hexByte(e.byte) + " вне 0x00..0x07";
    case Kind::NoStartByte:
        return at + "ожидался 0x04, пришёл " + hexByte(e.byte);
    case Kind::BadFontByte:
        return at + std::to_string(e.part) + " часть, байт шрифта " + hexByte(e.byte) +
               " не 0xAA и не 0x00";
    case Kind::Truncated:
        return "поток оборвался после " + count(e.offset, "байта", "байт", "байт");
    case Kind::TrailingBytes:
        return at + "лишние байты после 4 части";
    }
    return {};
}

// The receipt as it would come out of the printer, in UTF-8 for a terminal; tall parts marked.
std::string renderReceipt(const print::DecodedReceipt& receipt, int number, bool withHex) {
    std::string out = "===== чек " + std::to_string(number) + ", яркость " +
                      std::to_string(receipt.brightness) + ", " +
                      count(receipt.stream.size(), "байт", "байта", "байт") + " =====\n";
    for (std::size_t i = 0; i < receipt.parts.size(); ++i) {
        const auto& part = receipt.parts[i];
        out += "--- " + std::to_string(i + 1) + " часть, шрифт " +
               (part.tall ? "высокий" : "обычный") + ", " +
               count(part.text.size(), "символ", "символа", "символов") + " ---\n";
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
} // namespace

void PacedLine::arrived(std::string_view bytes, Clock::time_point now) {
    for (const char c : bytes) {
        lastIn_ = std::max(now, lastIn_) + byteTime_;
        in_.push_back({static_cast<unsigned char>(c), lastIn_});
    }
}

std::optional<PacedLine::Byte> PacedLine::received(Clock::time_point by) {
    if (in_.empty() || in_.front().at > by)
        return std::nullopt;
    const Byte b = in_.front();
    in_.pop_front();
    return b;
}

void PacedLine::send(std::string_view bytes, Clock::time_point from) {
    for (const char c : bytes) {
        lastOut_ = free(from);
        out_.push_back({static_cast<unsigned char>(c), lastOut_ + byteTime_});
    }
}

std::string PacedLine::due(Clock::time_point now) {
    std::string due;
    while (!out_.empty() && out_.front().at <= now) {
        due += static_cast<char>(out_.front().value);
        out_.pop_front();
    }
    return due;
}

Clock::time_point PacedLine::next() const {
    auto at = Clock::time_point::max();
    if (!in_.empty())
        at = in_.front().at;
    if (!out_.empty())
        at = std::min(at, out_.front().at);
    return at;
}

void PacedLine::closed() {
    in_.clear();
    out_.clear();
    lastIn_ = lastOut_ = Clock::time_point{};
}

PrinterModel::PrinterModel(Options options)
    : options_(std::move(options)),
      answering_(!options_.silent && !options_.cookedEcho && options_.echoFirst < 0 &&
                 ((!options_.echo && options_.noiseMs == 0) || options_.answersGiven)),
      line_(options_.unpaced ? std::chrono::microseconds{0} : print::kByteTime) {}

void PrinterModel::opened(Clock::time_point at) {
    greeting_ = !options_.atOpen.empty();
    greetBy_ = at + std::chrono::milliseconds(200);
    if (options_.sayMs >= 0)
        sayAt_ = at + std::chrono::milliseconds(options_.sayMs);
}

// The greeting at the open waits for the program's line settings, as a printer's waits for the
// modem lines that a program raises once it has made them: a byte sent in the moment between
// the open and the settings would come back as the system's echo, however soon the program
// makes them. It goes after 200 ms all the same, so that a program that never turns the echo
// off is caught by the stream it sends.
void PrinterModel::settingsSeen(bool echoOff, Clock::time_point at) {
    if (greeting_ && (echoOff || at >= greetBy_)) {
        greeting_ = false;
        line_.send(options_.atOpen, line_.looped(at));
    }
}

void PrinterModel::arrived(std::string_view bytes, Clock::time_point at) {
    if (bytes.empty())
        return;
    if (!inReceipt_)
        nextNoise_ = at + std::chrono::milliseconds(options_.noiseMs);
    inReceipt_ = true;
    line_.arrived(bytes, at);
}

void PrinterModel::fromTerminalLine(std::string_view bytes, Clock::time_point at) {
    line_.send(bytes, at);
}

// One byte as it reaches the printer: what goes back at once, and what the printer reads.
void PrinterModel::take(const PacedLine::Byte& b) {
    const char value = static_cast<char>(b.value);
    const std::string_view byte(&value, 1);
    if (options_.echo)
        line_.send(byte, line_.looped(b.at));
    if (options_.echoFirst > echoed_) {
        line_.send(byte, line_.looped(b.at));
        ++echoed_;
    }
    if (options_.cookedEcho)
        toTerminalLine_ += byte;
    if (b.value == kEnq && !options_.answerback.empty())
        line_.send(options_.answerback, b.at);
    if (discarding_)
        return;
    switch (decoder_.feed(b.value)) {
    case print::ReceiptDecoder::Event::None:
        break;
    case print::ReceiptDecoder::Event::PartDone: {
        const auto part = static_cast<std::size_t>(decoder_.partsDone() - 1);
        if (!answering_ || !options_.answers[part])
            break;
        auto from = b.at;
        if (options_.slowMs > 0) {
            // The printer stops reading for that long, and answers once it is back.
            busyUntil_ = std::max(busyUntil_, now_) + std::chrono::milliseconds(options_.slowMs);
            from = busyUntil_;
        }
        // Replies go in order: one promised for an earlier part goes first.
        const auto at = from + std::chrono::milliseconds(options_.delayMs[part]);
        due_.push_back(due_.empty() ? at : std::max(at, due_.back()));
        break;
    }
    case print::ReceiptDecoder::Event::ReceiptDone:
        ++receipts_;
        told_.push_back({renderReceipt(decoder_.receipt(), receipts_, options_.hex),
                         decoder_.receipt().stream});
        break;
    case print::ReceiptDecoder::Event::Error:
        told_.push_back({"ОШИБКА: неверный поток: " + describe(decoder_.error()) + "\n" +
                             hexDump(decoder_.receipt().stream),
                         {}});
        badStream_ = true;
        discarding_ = true;
        break;
    }
}

void PrinterModel::advance(Clock::time_point now) {
    now_ = now;
    // What has crossed the line by now.
    while (const auto b = line_.received(now))
        take(*b);
    const auto later = std::max(now, busyUntil_); // past what --slow held the printer
    while (!due_.empty() && due_.front() <= later) {
        line_.send(
            std::string(static_cast<std::size_t>(options_.replyBytes), static_cast<char>(kReply)),
            due_.front());
        due_.pop_front();
    }
    while (inReceipt_ && options_.noiseMs > 0 && later >= nextNoise_) {
        noise_ ^= noise_ << 13;
        noise_ ^= noise_ >> 17;
        noise_ ^= noise_ << 5;
        line_.send(std::string(1, static_cast<char>(noise_)), nextNoise_);
        // Never faster than the line takes it.
        nextNoise_ = std::max(nextNoise_ + std::chrono::milliseconds(options_.noiseMs),
                              line_.free(nextNoise_));
    }
    if (later >= sayAt_) {
        line_.send(options_.sayText, sayAt_);
        sayAt_ = Clock::time_point::max();
    }
}

void PrinterModel::closed(Clock::time_point at) {
    now_ = at;
    // Once the port is closed, all that the program wrote has come.
    while (const auto b = line_.received(Clock::time_point::max()))
        take(*b);
    if (decoder_.inReceipt()) {
        told_.push_back({"ОШИБКА: " + describe(decoder_.truncation()) + "\n" +
                             hexDump(decoder_.receipt().stream),
                         {}});
        badStream_ = true;
    }
    decoder_.reset();
    discarding_ = false;
    inReceipt_ = false;
    echoed_ = 0;
    due_.clear();
    line_.closed();
    greeting_ = false;
    sayAt_ = Clock::time_point::max();
}

Clock::time_point PrinterModel::next() const {
    auto at = std::min(line_.next(), sayAt_);
    if (!due_.empty())
        at = std::min(at, due_.front());
    if (inReceipt_ && options_.noiseMs > 0)
        at = std::min(at, nextNoise_);
    if (greeting_)
        at = std::min(at, greetBy_);
    return at;
}

std::string PrinterModel::toTerminalLine() {
    return std::exchange(toTerminalLine_, {});
}

std::vector<PrinterModel::Told> PrinterModel::told() {
    return std::exchange(told_, {});
}

} // namespace tools
