#pragma once
// What qor32-decode does with a capture once it is read: header-only, so
// that the corpus tests run the tool's own path with their fake clock.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CaptureReplay.h"
#include "tools/GpsdJson.h"
#include "engine/ReceiverEngine.h"
#include "timing/WeekRollover.h"

namespace qor32::tools {

struct DecodeOptions {
  std::optional<CaptureType> type;  // nothing: guessed from the first bytes
  bool json = false;
  // The week-rollover correction of reported dates. Its reference is the
  // day given here, else the day the capture says it was recorded on, else
  // the day this program was built.
  bool correctRollover = true;
  std::optional<std::chrono::sys_days> rolloverReference;
};

// Decodes the capture file's bytes and hands each output line to print: the
// raw data window's line per message, or with json one "TPV"/"SKY" record
// per fix and per satellite table.
inline void DecodeCapture(std::string_view file, const DecodeOptions& options, IClock& clock,
                          IProfile& profile, const std::function<void(const std::string&)>& print) {
  class CPrinter : public ICaptureListener {
   public:
    CPrinter(bool json, const std::function<void(const std::string&)>& print)
        : json_(json), print_(print) {}
    bool WantsLines() const override { return !json_; }
    void Line(const std::string& line) override {
      if (!json_) print_(line);
    }
    void Fix(const CaptureFix& fix) override {
      if (json_) print_(TpvJson(fix));
    }
    void Sky(const CaptureSky& sky) override {
      if (json_) print_(SkyJson(sky));
    }

   private:
    bool json_;
    const std::function<void(const std::string&)>& print_;
  };

  const std::string_view bytes = CaptureBytes(file);
  const CaptureType type = options.type.value_or(GuessCaptureType(bytes));
  CPrinter printer(options.json, print);
  CCaptureReplay replay(clock, profile, type, printer);
  if (options.correctRollover) {
    const std::chrono::sys_days reference =
        options.rolloverReference.value_or(CaptureRecordedDate(file).value_or(BuildDate()));
    replay.Engine().State().rolloverReference = UtcSeconds(reference);
  }
  // In pieces of a receive thread's size or so: the messages of one piece
  // are decoded while its bytes are still in the cache.
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) replay.Feed(bytes.substr(at, kPiece));
}

// The tool's standard output: lines gathered into blocks, so that a line
// costs a copy rather than a call into the C library.
class COutputBlocks {
 public:
  explicit COutputBlocks(std::FILE* out) : out_(out) { block_.reserve(kBlockSize + 1024); }
  ~COutputBlocks() { Flush(); }
  COutputBlocks(const COutputBlocks&) = delete;
  COutputBlocks& operator=(const COutputBlocks&) = delete;

  void Line(std::string_view line) {
    block_.append(line);
    block_ += '\n';
    if (block_.size() >= kBlockSize) Flush();
  }
  // Hands what is gathered to the stream; false once any write fell short.
  bool Flush() {
    if (!block_.empty() && std::fwrite(block_.data(), 1, block_.size(), out_) != block_.size()) failed_ = true;
    block_.clear();
    return !failed_;
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  std::FILE* out_;
  std::string block_;
  bool failed_ = false;
};

}  // namespace qor32::tools
