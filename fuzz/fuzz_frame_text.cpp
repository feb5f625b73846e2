// Text lines: only printable bytes, shorter than the length limit.
#include "FuzzChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor32::fuzz::FrameInput(qor32::FrameTextLines, data, size,
                          [](const std::string& line, std::string_view) {
                            qor32::fuzz::Require(line.size() < qor32::kMaxMessageLength, "line too long");
                            for (char c : line) {
                              const auto byte = static_cast<std::uint8_t>(c);
                              qor32::fuzz::Require(byte >= 0x20 && byte <= 0x7E, "non-printable byte in a line");
                            }
                          });
  return 0;
}
