// "@@" messages: start with "@@", are the table length minus 3 long, and stood
// in the input followed by their good checksum and CR LF.
#include "FuzzChunks.h"
#include "protocols/oncore/OncoreCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qor32::fuzz::Require;
  qor32::fuzz::FrameInput(
      qor32::FrameOncoreMessages, data, size, [](const std::string& message, std::string_view input) {
        Require(message.size() >= 4 && message.starts_with("@@"), "message without @@");
        const int length = qor32::OncoreMessageLength(message[2], message[3]);
        Require(length > 0 && message.size() + 3 == static_cast<std::size_t>(length),
                "message length is not the table length minus 3");
        if (message.starts_with("@@Eq")) {
          Require(input.find(message) != std::string_view::npos, "@@Eq not in the input");
          return;
        }
        std::string frame = message;
        frame.push_back(static_cast<char>(qor32::OncoreChecksum(message)));
        frame += "\r\n";
        Require(input.find(frame) != std::string_view::npos, "message not in the input with a good checksum");
      });
  return 0;
}
