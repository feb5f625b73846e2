#pragma once
// Building "@@" messages field by field, and the engine set up to decode
// them on the test's thread with every seam recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ReceiverEngine.h"
#include "protocols/Decoders.h"
#include "protocols/oncore/OncoreCatalogue.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

namespace qor32::test {

// A message as the framer delivers it: the table length minus the checksum
// and CR LF, all payload bytes 0 until set.
class OncoreMessage {
 public:
  explicit OncoreMessage(std::string_view id) {
    const int length = OncoreMessageLength(id[2], id[3]);
    bytes_.assign(length > 3 ? static_cast<std::size_t>(length - 3) : 4, '\0');
    bytes_.replace(0, 4, id);
  }
  OncoreMessage& U8(std::size_t at, unsigned v) { return Field(at, 1, v); }
  OncoreMessage& U16(std::size_t at, unsigned v) { return Field(at, 2, v); }
  OncoreMessage& U24(std::size_t at, unsigned v) { return Field(at, 3, v); }
  OncoreMessage& U32(std::size_t at, std::uint32_t v) { return Field(at, 4, v); }
  OncoreMessage& S32(std::size_t at, std::int32_t v) { return Field(at, 4, static_cast<std::uint32_t>(v)); }
  OncoreMessage& Text(std::size_t at, std::string_view text) {
    bytes_.replace(at, text.size(), text);
    return *this;
  }
  // Month, day, year, hours, minutes, seconds, nanoseconds at offsets 4 to 14.
  OncoreMessage& Time(unsigned year, unsigned month, unsigned day, unsigned h, unsigned m,
                      unsigned s, std::uint32_t ns = 0) {
    return U8(4, month).U8(5, day).U16(6, year).U8(8, h).U8(9, m).U8(10, s).U32(11, ns);
  }
  OncoreMessage& Resize(std::size_t size) {
    bytes_.resize(size, '\0');
    return *this;
  }
  const std::string& str() const { return bytes_; }
  operator const std::string&() const { return bytes_; }

 private:
  OncoreMessage& Field(std::size_t at, std::size_t width, std::uint32_t v) {
    for (std::size_t i = 0; i < width; ++i)
      bytes_[at + i] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xFF);
    return *this;
  }
  std::string bytes_;
};

struct LogRecorder : CNoLogs {
  void WriteBinaryMessage(const std::string& message) override { binary.push_back(message); }
  void WritePvtLine(const std::string& line) override { pvt.push_back(line); }
  std::vector<std::string> binary;
  std::vector<std::string> pvt;
};

struct Fix {
  double latitude, longitude, ellipsoidHeight, mslHeight;
};

struct NavigationRecorder : INavigation {
  std::string UpdatePosition(double latitude, double longitude, double ellipsoidHeight,
                             double mslHeight, int) override {
    fixes.push_back({latitude, longitude, ellipsoidHeight, mslHeight});
    return "JO22";
  }
  void ClearAccuracy() override {}
  std::vector<Fix> fixes;
};

struct SatelliteSink : RecordingUiSink {
  void SetSatelliteRows(const SatelliteRows& rows) override { updates.push_back(rows); }
  std::vector<SatelliteRows> updates;
};

inline UtcSeconds Utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

// The engine on the test's thread, decoding Oncore messages, with every seam
// recorded. A table test builds one per case.
struct OncoreRig {
  OncoreRig() {
    engine.SetInterfaceType(kMotorolaBinary);
    engine.SetSearchInProgress(false);
    engine.SetLogs(&logs);
    engine.SetNavigation(&navigation);
    State().rawDataShown = true;
    State().channelCount = 12;
  }
  std::string Decode(const std::string& message) { return DecodeOncoreMessage(engine, message); }
  ReceiverState& State() { return engine.State(); }
  const std::string& Cell(int row, int column) { return State().satelliteGrid.CellText(row, column); }
  // The last look the position-mode or antenna pane was given.
  std::optional<PaneLook> LastPane(StatusPane pane) const {
    for (auto it = ui.panes.rbegin(); it != ui.panes.rend(); ++it)
      if (it->first == pane) return it->second;
    return std::nullopt;
  }

  FakeClock clock;
  MemoryProfile profile;
  SatelliteSink ui;
  CMemoryPortFactory ports;
  LogRecorder logs;
  NavigationRecorder navigation;
  CReceiverEngine engine{clock, profile, ui, ports};
};

class OncoreEngineTest : public testing::Test, protected OncoreRig {};

}  // namespace qor32::test
