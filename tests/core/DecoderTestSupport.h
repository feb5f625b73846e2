#pragma once
// The NMEA and CMC decoders on the test's thread with every seam recorded,
// and CMC frames built field by field.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "OncoreTestSupport.h"

namespace qor32::test {

struct IdWindowSink : SatelliteSink {
  void AppendReceiverId(const std::string& line) override { idLines.push_back(line); }
  void SetReceiverIdText(const std::string& text) override { idTexts.push_back(text); }
  std::vector<std::string> idLines;
  std::vector<std::string> idTexts;
};

struct DecoderRig {
  explicit DecoderRig(int interfaceType) {
    engine.SetInterfaceType(interfaceType);
    engine.SetSearchInProgress(false);
    engine.SetLogs(&logs);
    engine.SetNavigation(&navigation);
  }
  bool Nmea(const std::string& sentence) { return DecodeNmeaSentence(engine, sentence); }
  std::string Cmc(const std::string& frame) { return DecodeCmcMessage(engine, frame); }
  ReceiverState& State() { return engine.State(); }
  const std::string& Cell(int row, int column) { return State().satelliteGrid.CellText(row, column); }
  // As the 1PPS tick leaves the flags: the label spent, every time message
  // source free again.
  void Tick() {
    State().tickConsumed = State().tickSinceZda = State().tickSinceRmc = true;
    State().timeMsgSinceTick = State().messageDriven = false;
  }

  FakeClock clock;
  MemoryProfile profile;
  IdWindowSink ui;
  CMemoryPortFactory ports;
  LogRecorder logs;
  NavigationRecorder navigation;
  CReceiverEngine engine{clock, profile, ui, ports};
};

// A CMC frame as the framer delivers it: SOH, id, ~id, N, N data bytes (0
// until set) and the 16-bit sum of everything before it, low byte first.
// Offsets count from SOH, as the decoder's do.
class CmcFrame {
 public:
  CmcFrame(std::uint8_t id, std::size_t dataLength) : bytes_(4 + dataLength, '\0') {
    bytes_[0] = '\x01';
    bytes_[1] = static_cast<char>(id);
    bytes_[2] = static_cast<char>(~id);
    bytes_[3] = static_cast<char>(dataLength);
  }
  CmcFrame& U8(std::size_t at, unsigned v) { return Field(at, 1, v); }
  CmcFrame& U16(std::size_t at, unsigned v) { return Field(at, 2, v); }
  CmcFrame& U32(std::size_t at, std::uint32_t v) { return Field(at, 4, v); }
  CmcFrame& F32(std::size_t at, float v) { return Field(at, 4, std::bit_cast<std::uint32_t>(v)); }
  CmcFrame& F64(std::size_t at, double v) { return Field(at, 8, std::bit_cast<std::uint64_t>(v)); }
  CmcFrame& Text(std::size_t at, std::string_view text) {
    bytes_.replace(at, text.size(), text);
    return *this;
  }
  std::string str() const {
    unsigned sum = 0;
    for (const char c : bytes_) sum += static_cast<std::uint8_t>(c);
    std::string frame = bytes_;
    frame += static_cast<char>(sum & 0xFF);
    frame += static_cast<char>((sum >> 8) & 0xFF);
    return frame;
  }
  operator std::string() const { return str(); }

 private:
  CmcFrame& Field(std::size_t at, std::size_t width, std::uint64_t v) {
    for (std::size_t i = 0; i < width; ++i) bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  std::string bytes_;
};

}  // namespace qor32::test
