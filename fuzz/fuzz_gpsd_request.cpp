// The gpsd server's request parser and its hub, fed a client's bytes: the
// parser stops at its first error, every answer is one printable ASCII line,
// and nothing but a line or a queue over its limit closes the connection.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gpsd/GpsdHub.h"
#include "gpsd/GpsdRequest.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "gpsd request invariant broken: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

qor32::GpsdSecond ASecond() {
  qor32::GpsdSecond second;
  second.device = {"/dev/ttyS0", "Motorola M12+", "", 9600, 'N', 1, true};
  second.fix.mode = 3;
  second.fix.utcMs = 1'797'190'200'000;
  second.fix.latitude = 40.015;
  second.fix.longitude = -105.2705;
  second.sky.satellites = {{2, 45, 123, 44, true}, {7, 0, 0, 0, false}};
  second.pps = qor32::GpsdTimeMark{1'797'190'201'000'000'000, 1'797'190'201'000'020'000, -20};
  return second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // One line as the parser sees it.
  const auto commands = qor32::ParseGpsdRequest(input.substr(0, input.find('\n')));
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const bool error = commands[i].kind == qor32::GpsdCommandKind::Error;
    Require(!error || i + 1 == commands.size(), "a command after an error");
    Require(!error || !commands[i].error.empty(), "an error without a message");
    Require(!commands[i].watch.raw || (*commands[i].watch.raw >= 0 && *commands[i].watch.raw <= 2), "raw out of range");
  }

  // The bytes as a client sends them, in two pieces, around a second.
  qor32::CGpsdHub hub("2.7.22");
  const qor32::GpsdClientId id = hub.Connect("127.0.0.1:1");
  hub.Receive(id, input.substr(0, size / 2), 0);
  hub.Second(ASecond());
  hub.Message({std::string(input.substr(0, 16)), false});
  hub.Receive(id, input.substr(size / 2), 0);
  const std::string_view output = hub.Pending(id);
  Require(output.size() >= 2 && output.substr(output.size() - 2) == "\r\n", "output that does not end a line");
  for (std::size_t i = 0; i < output.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(output[i]);
    if (byte == '\r') {
      Require(i + 1 < output.size() && output[i + 1] == '\n', "a CR without its LF");
      continue;
    }
    if (byte == '\n') {
      Require(i > 0 && output[i - 1] == '\r', "an LF without its CR");
      continue;
    }
    Require(byte >= 0x20 && byte <= 0x7E, "a byte that is not printable ASCII");
  }
  // Only a line over the limit or a queue over its limit closes; a line of
  // exactly the limit does not.
  const auto closing = hub.TakeClosing();
  if (!closing.empty()) {
    std::size_t longest = 0, run = 0;
    for (char c : input) {
      run = c == '\n' ? 0 : run + 1;
      if (run > longest) longest = run;
    }
    Require(longest > qor32::kGpsdLineLimit || output.size() > qor32::kGpsdQueueLimit,
            "closed without a line or a queue over its limit");
  }
  return 0;
}
