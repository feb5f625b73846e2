// DecodeOncoreMessage on every id of the length table with random payloads of
// the right and of wrong lengths, one after another on one engine, in random
// receiver states. The texts must stay printable one-line texts that start
// with the message's id; the sanitizers and the reader's own check catch any
// read past a message.
//
// Input: four state bytes (model, flags, sort mode, freshness), then per
// message an id byte, a length byte and the payload bytes it takes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzEngine.h"
#include "engine/ReceiverEngine.h"
#include "protocols/Decoders.h"
#include "protocols/oncore/OncoreCatalogue.h"

namespace {

using namespace qor32;

using fuzz::CFuzzClock;
using fuzz::CNoPorts;
using fuzz::Fail;

class CFuzzNavigation : public INavigation {
 public:
  std::string UpdatePosition(double, double, double, double, int) override { return {}; }
  void ClearAccuracy() override {}
};

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool Empty() const { return pos >= size; }
  std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
};

// The message's length: mostly its own, sometimes one to four shorter or
// one to eight longer.
std::size_t LengthFor(std::size_t own, std::uint8_t choice) {
  if (choice < 160) return own;
  if (choice < 208) {
    const std::size_t shorter = 1 + (choice & 3);
    return own > shorter ? own - shorter : 0;
  }
  return own + 1 + (choice & 7);
}

void CheckText(const std::string& message, const std::string& text) {
  if (text.empty()) {
    if (message.size() >= 4) Fail("an Oncore message gave no text", message);
    return;
  }
  if (text.size() < 5 || text.compare(0, 2, "@@") != 0) Fail("text without its id", text);
  const bool question = text.size() == 9 && text.compare(4, 5, " ????") == 0;
  if (!question && text.back() != '\n') Fail("text without its line end", text);
  // Reports of several lines (self tests, identification) break with CR LF.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 || c > 0x7E) && c != '\r' && c != '\n') Fail("unprintable byte in the text", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  CFuzzClock clock;
  CDefaultsProfile profile;
  CNullUiSink sink;
  CNoPorts ports;
  CFuzzNavigation navigation;
  CReceiverEngine engine(clock, profile, sink, ports);
  engine.SetNavigation(&navigation);
  engine.SetSearchInProgress(false);
  engine.SetGeoidSource([](double lat, double lon) { return lat * 0.1 - lon * 0.05; });

  ReceiverState& state = engine.State();
  state.receiverModel = in.Byte() % 26;
  const std::uint8_t flags = in.Byte();
  state.rawDataShown = (flags & 0x01) != 0;
  state.logSecond = (flags & 0x02) != 0;
  state.gpsRxInLocalTime = (flags & 0x04) != 0;
  state.localOffsetMinutes = (flags & 0x04) != 0 ? -60 : 0;
  state.tickConsumed = (flags & 0x08) != 0;
  static constexpr int kChannelCounts[] = {0, 6, 8, 12};
  state.channelCount = kChannelCounts[(flags >> 4) & 3];
  static constexpr int kTypes[] = {kMotorolaBinary, kMotorolaBinaryRxOnly, kCmcAllstar, kUnnamedType};
  engine.SetInterfaceType(kTypes[(flags >> 6) & 3]);
  state.satelliteSortMode = in.Byte() % 6;
  const std::uint8_t fresh = in.Byte();
  state.haFresh = fresh & 3;
  state.eaFresh = (fresh >> 2) & 3;

  constexpr std::size_t kIds = std::size(kOncoreLengths);
  while (!in.Empty()) {
    const auto& entry = kOncoreLengths[in.Byte() % kIds];
    const std::size_t length = LengthFor(static_cast<std::size_t>(entry.length - 3), in.Byte());
    std::string message;
    message.reserve(length);
    message += "@@";
    message += entry.classLetter;
    message += entry.messageLetter;
    while (message.size() < length) message += static_cast<char>(in.Byte());
    message.resize(length);
    CheckText(message, DecodeOncoreMessage(engine, message));
  }
  return 0;
}
