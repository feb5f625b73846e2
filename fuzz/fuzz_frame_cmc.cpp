// CMC frames: complete, with the complement and the sum right, and taken from
// the input as they stood.
#include "FuzzChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor32::fuzz::Require;
  qor32::fuzz::FrameInput(
      qor32::FrameCmcFrames, data, size, [](const std::string& frame, std::string_view input) {
        Require(frame.size() >= 6 && frame[0] == '\x01', "frame without its start byte");
        Require(static_cast<std::uint8_t>(frame[2]) == static_cast<std::uint8_t>(~frame[1]),
                "frame with a wrong complement");
        Require(qor32::IsValidCmcFrame(frame), "frame whose sum fails");
        Require(input.find(frame) != std::string_view::npos, "frame not in the input");
      });
  return 0;
}
