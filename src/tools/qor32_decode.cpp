// qor32-decode: decodes a capture of a receiver's bytes and prints, per
// message, the line the raw data window shows for it, or with --json the
// fixes and satellite tables as gpsd's TPV and SKY records.
//
//   qor32-decode [--type oncore|nmea|cmc] [--json] [--no-rollover]
//                [--rollover-reference YYYY-MM-DD] FILE    (FILE "-": stdin)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "model/MemoryProfile.h"
#include "tools/DecodeCapture.h"

namespace {

using namespace qor32;

// The engine's clock for a replay: a fixed moment that never moves and can
// never be set, so the output depends on the capture alone.
class CReplayClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return monotonicNs_; }
  std::int64_t RealtimeNs() const override { return 0; }
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
  void SleepFor(std::chrono::nanoseconds duration) override { monotonicNs_ += duration.count(); }
  ZoneInfo LocalZone(std::int64_t) const override { return {0, 0, "UTC"}; }

 private:
  std::int64_t monotonicNs_ = 0;
};

// The stream in blocks, each decoded as it is read: a character at a time
// costs more than the decoding of what it reads, and a whole capture need not
// fit in memory.
void DecodeStream(std::istream& in, tools::CCaptureDecoder& decoder) {
  static char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0)
    decoder.Feed(std::string_view(block, static_cast<std::size_t>(in.gcount())));
  decoder.Finish();
}

int Usage() {
  std::cerr << "usage: qor32-decode [--type oncore|nmea|cmc] [--json] [--no-rollover]\n"
               "                    [--rollover-reference YYYY-MM-DD] FILE\n"
               "  FILE \"-\" reads standard input\n"
               "  --no-rollover       take the receiver's dates as sent: no GPS week rollover\n"
               "                      correction\n"
               "  --rollover-reference YYYY-MM-DD\n"
               "                      correct dates that lie more than a year before this day\n"
               "                      (default: the capture's \"# Date:\" note, else the build date)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tools::DecodeOptions options;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--type" && i + 1 < argc) {
      options.type = CaptureTypeByName(argv[++i]);
      if (!options.type) return Usage();
    } else if (arg.starts_with("--type=")) {
      options.type = CaptureTypeByName(arg.substr(7));
      if (!options.type) return Usage();
    } else if (arg == "--no-rollover") {
      options.correctRollover = false;
    } else if (arg == "--rollover-reference" || arg.starts_with("--rollover-reference=")) {
      std::string value;
      if (arg == "--rollover-reference") {
        if (i + 1 >= argc) return Usage();
        value = argv[++i];
      } else {
        value = arg.substr(std::string_view("--rollover-reference=").size());
      }
      options.rolloverReference = ParseIsoDate(value);
      if (!options.rolloverReference || value.size() != 10) {
        std::cerr << "qor32-decode: --rollover-reference takes a date YYYY-MM-DD\n";
        return 2;
      }
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if (path.empty() && (arg == "-" || !arg.starts_with("-"))) {
      path = arg;
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();

  CReplayClock clock;
  CMemoryProfile profile;  // settings for the one run, forgotten at the end
  tools::COutputBlocks out(stdout);
  tools::CCaptureDecoder decoder(options, clock, profile, [&out](const std::string& line) { out.Line(line); });
  // A directory opens as a stream and then fails to read with the library's
  // exception: it is named for what it is first.
  std::error_code code;
  if (path != "-" && std::filesystem::is_directory(path, code)) {
    std::cerr << "qor32-decode: cannot read " << path << ": it is a directory\n";
    return 1;
  }
  std::ifstream file;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      std::cerr << "qor32-decode: cannot read " << path << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  // Whatever the input, the program ends with a message, never with an
  // exception out of main.
  try {
    DecodeStream(path == "-" ? std::cin : file, decoder);
  } catch (const std::ios_base::failure& failure) {
    std::cerr << "qor32-decode: cannot read " << path << ": " << failure.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "qor32-decode: " << path << ": " << e.what() << "\n";
    return 1;
  }
  const bool written = out.Flush();
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}
