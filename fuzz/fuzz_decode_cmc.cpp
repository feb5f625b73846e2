// DecodeCmcMessage on frames built from the input, one after another on one
// engine, in the receiver state the first bytes choose. Each frame is an id
// (mostly one of the decoded messages), a data length and the data bytes
// that follow, which may run out before the length says; the frame gets its
// header and sum as the receiver would send them. With the flag bit set the
// rest of the input is a byte stream for the CMC framer instead, so that the
// real capture seeds whole frames. The reader's own check and the
// sanitizers catch any read past a frame; texts must be the decoder's
// one-line texts, fixes places on the earth, and the label in the clock's
// range.
//
// Input: three state bytes (model, flags, interface type), a mode byte, then
// frames.
#include <span>
#include <string>
#include <vector>

#include "FuzzEngine.h"
#include "link/Framing.h"
#include "protocols/Decoders.h"

namespace {

using namespace qor32;

constexpr std::uint8_t kDecodedIds[] = {20, 33, 43, 45, 113, 6, 21, 125};
constexpr int kTypes[] = {kCmcAllstar, kCmcRxOnly};

void CheckText(const std::string& frame, const std::string& text) {
  if (text.empty()) return;
  if (!text.starts_with("CMC") || text.back() != '\n') fuzz::Fail("not a CMC text", text);
  // Receiver text reaches the windows printable only.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) fuzz::Fail("unprintable byte in the text", frame);
  }
}

void Decode(fuzz::FuzzRig& rig, const std::string& frame) {
  CheckText(frame, DecodeCmcMessage(rig.engine, frame));
  fuzz::CheckLabel(rig.engine.State(), frame);
  for (const auto& channel : rig.engine.State().channels)
    if (!channel.IsEmpty() && (channel.svid < 1 || channel.svid > 32 || channel.signal < 1))
      fuzz::Fail("a channel entry no block can give", frame);
}

std::string Frame(std::uint8_t id, const std::string& data, std::uint8_t declared) {
  std::string frame{'\x01', static_cast<char>(id), static_cast<char>(~id), static_cast<char>(declared)};
  frame += data;
  unsigned sum = 0;
  for (const char c : frame) sum += static_cast<std::uint8_t>(c);
  frame += static_cast<char>(sum & 0xFF);
  frame += static_cast<char>(sum >> 8);
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  fuzz::FuzzRig rig;
  rig.ChooseState(in, kTypes, std::size(kTypes));
  // CMC fixes are read as doubles: any finite value is passed on as sent.
  rig.navigation.boundedLatitude = rig.navigation.boundedLongitude = false;

  if ((in.Byte() & 0x01) != 0) {
    FramerState framer;
    std::vector<std::string> frames;
    FrameCmcFrames(framer, std::span(data + in.pos, size - std::min(size, in.pos)), frames);
    for (const auto& frame : frames) Decode(rig, frame);
    return 0;
  }
  while (!in.Empty()) {
    const std::uint8_t choice = in.Byte();
    const std::uint8_t id = (choice & 0x80) != 0 ? kDecodedIds[choice % std::size(kDecodedIds)] : choice;
    const std::uint8_t declared = in.Byte();
    std::string body;
    while (body.size() < declared && !in.Empty()) body += static_cast<char>(in.Byte());
    Decode(rig, Frame(id, body, declared));
  }
  return 0;
}
