#pragma once
// The engine as the decoder targets run it: no port, no windows, a clock
// that never sets, a geoid, and a navigation engine and a PVT log that check
// what the decoders hand them.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/ReceiverEngine.h"

namespace qor32::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "decoder invariant broken: %s: [%s]\n", what, text.c_str());
  std::abort();
}

class CFuzzClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return monotonicNs_; }
  std::int64_t RealtimeNs() const override { return 1'796'040'000'000'000'000LL + monotonicNs_; }
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
  void SleepFor(std::chrono::nanoseconds duration) override { monotonicNs_ += duration.count(); }
  ZoneInfo LocalZone(std::int64_t) const override { return {3600, 0, "CET"}; }

 private:
  std::int64_t monotonicNs_ = 0;
};

class CNoPorts : public IPortFactory {
 public:
  std::unique_ptr<IPort> Open(const PortSettings&, std::string*) override { return nullptr; }
};

// A fix must be a place on the earth: no NaN or infinity reaches the
// averages.
class CCheckedNavigation : public INavigation {
 public:
  std::string UpdatePosition(double latitude, double longitude, double ellipsoidHeight, double mslHeight,
                             int) override {
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(ellipsoidHeight) ||
        !std::isfinite(mslHeight))
      Fail("a fix that is not a number", std::to_string(latitude) + " " + std::to_string(longitude));
    if (std::fabs(latitude) > 90.0 + 1e-9 && boundedLatitude)
      Fail("latitude beyond the pole", std::to_string(latitude));
    if (std::fabs(longitude) > 180.0 + 1e-9 && boundedLongitude)
      Fail("longitude beyond 180", std::to_string(longitude));
    return {};
  }
  void ClearAccuracy() override {}
  bool boundedLatitude = true;
  bool boundedLongitude = true;
};

class CCheckedLogs : public CNoLogs {
 public:
  void WritePvtLine(const std::string& line) override {
    if (line.empty()) Fail("an empty PVT line", line);
    ++pvtLines;
  }
  int pvtLines = 0;
};

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool Empty() const { return pos >= size; }
  std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
};

// The engine in the state the first bytes choose.
struct FuzzRig {
  FuzzRig() {
    engine.SetNavigation(&navigation);
    engine.SetLogs(&logs);
    engine.SetSearchInProgress(false);
    engine.SetGeoidSource([](double lat, double lon) { return lat * 0.1 - lon * 0.05; });
  }
  // Model, options and flags of the per-second cycle from two bytes.
  void ChooseState(Input& in, const int* types, std::size_t typeCount) {
    ReceiverState& s = engine.State();
    s.receiverModel = in.Byte() % 26;
    const std::uint8_t flags = in.Byte();
    s.rawDataShown = (flags & 0x01) != 0;
    s.logSecond = (flags & 0x02) != 0;
    s.gpsRxInLocalTime = (flags & 0x04) != 0;
    s.tickSinceZda = (flags & 0x08) != 0;
    s.tickSinceRmc = (flags & 0x10) != 0;
    s.timeMsgSinceTick = (flags & 0x20) != 0;
    static constexpr float kVersions[] = {0.0f, 6.5f, 7.5f, 9.0f};
    s.firmwareVersion = kVersions[(flags >> 6) & 3];
    engine.SetInterfaceType(types[in.Byte() % typeCount]);
  }

  CFuzzClock clock;
  CDefaultsProfile profile;
  CNullUiSink sink;
  CNoPorts ports;
  CCheckedNavigation navigation;
  CCheckedLogs logs;
  CReceiverEngine engine{clock, profile, sink, ports};
};

// The label stays within the years the decoders take (1900 to 2261, a day
// either way for the zone and the rounding), whatever date a message claims.
inline void CheckLabel(const ReceiverState& s, const std::string& message) {
  constexpr std::int64_t kStartOf1899Dec31 = -2'209'075'200;
  constexpr std::int64_t kStartOf2263 = 9'246'182'400;
  const std::int64_t label = s.fixTime.time_since_epoch().count();
  if (label < kStartOf1899Dec31 || label >= kStartOf2263) Fail("a label out of the decoders' years", message);
}

}  // namespace qor32::fuzz
