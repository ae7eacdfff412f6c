#pragma once

#include "seriallink.h"

#include <string>

namespace print {

// A link that takes every byte and never waits: the job's stream without a port.
class RecordingLink final : public SerialLink {
  public:
    std::string bytes;

    void setPortName(const std::string& /*name*/) override {}
    bool open() override {
        open_ = true;
        return true;
    }
    bool isOpen() const override { return open_; }
    bool writeByte(std::uint8_t byte) override {
        bytes += static_cast<char>(byte);
        return true;
    }
    ReadResult readByte(std::uint8_t& /*byte*/) override { return ReadResult::TimedOut; }
    bool close() override {
        open_ = false;
        return true;
    }
    LinkError lastError() const override { return {}; }

  private:
    bool open_ = false;
};

} // namespace print
