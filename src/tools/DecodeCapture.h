#pragma once
// What qor32-decode does with a capture once it is read: header-only, so
// that the corpus tests run the tool's own path with their fake clock.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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

// Decodes a capture as its bytes come and hands each output line to print:
// the raw data window's line per message, or with json one "TPV"/"SKY"
// record per fix and per satellite table. The leading notes are read as
// they pass (only the start of each is kept, for the "# Date:" note), and
// the bytes up to the first start of a message are gathered while the type
// is to be guessed, up to kTypeScanLimit; after that each piece goes
// straight to the framers, so a capture of any length, or of anything at
// all, is decoded in a bounded memory.
class CCaptureDecoder {
 public:
  using Print = std::function<void(const std::string&)>;
  // Bytes looked at for a start of a message before the type is taken to be
  // the default (Oncore), as at the end of a capture without one.
  static constexpr std::size_t kTypeScanLimit = 1 << 20;

  CCaptureDecoder(const DecodeOptions& options, IClock& clock, IProfile& profile, Print print)
      : options_(options), clock_(clock), profile_(profile), printer_(options.json, std::move(print)) {}

  void Feed(std::string_view bytes) {
    if (replay_) return Decode(bytes);
    bytes = SkipNotes(bytes);
    if (!notesEnded_) return;
    body_.append(bytes);
    Start(false);
  }
  // The end of the capture: what is still gathered is decoded.
  void Finish() {
    if (!replay_) Start(true);
  }

 private:
  class CPrinter : public ICaptureListener {
   public:
    CPrinter(bool json, Print print) : json_(json), print_(std::move(print)) {}
    bool WantsLines() const override { return !json_; }
    bool WantsRecords() const override { return json_; }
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
    Print print_;
  };

  // A note's start long enough for "# Date: YYYY-MM-DD" and some room.
  static constexpr std::size_t kNoteKept = 128;

  // Passes over the leading lines that begin with "#", keeping the start of
  // each; returns what follows them once they have ended.
  std::string_view SkipNotes(std::string_view bytes) {
    while (!notesEnded_ && !bytes.empty()) {
      if (inNote_) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        note_.append(part.substr(0, kNoteKept - std::min(kNoteKept, note_.size())));
        if (end == std::string_view::npos) return {};
        bytes.remove_prefix(end + 1);
        inNote_ = false;
        // The first "# Date:" note decides, as CaptureRecordedDate reads it.
        if (!dateNoteSeen_ && note_.starts_with("# Date:")) {
          dateNoteSeen_ = true;
          recordedDate_ = CaptureRecordedDate(note_);
        }
      } else if (bytes.front() == '#') {
        inNote_ = true;
        note_.clear();
      } else {
        notesEnded_ = true;
      }
    }
    return bytes;
  }

  // Starts the replay once the notes are behind and the type is known; at
  // the end of the capture, or after kTypeScanLimit bytes without a start
  // of a message, with the default. Each gathered byte is looked at once,
  // however many pieces it takes.
  void Start(bool atEnd) {
    if (!notesEnded_ && !atEnd) return;
    std::optional<CaptureType> type = options_.type;
    if (!type) {
      type = FindCaptureType(std::string_view(body_).substr(std::min(typeScan_, body_.size())));
      // A start of a message takes up to three bytes: the last two are
      // looked at again with the next piece.
      if (!type && !atEnd && body_.size() < kTypeScanLimit) {
        typeScan_ = body_.size() < 2 ? 0 : body_.size() - 2;
        return;
      }
    }
    replay_ = std::make_unique<CCaptureReplay>(clock_, profile_, type.value_or(CaptureType::Oncore), printer_);
    if (options_.correctRollover) {
      const std::chrono::sys_days reference =
          options_.rolloverReference.value_or(recordedDate_.value_or(BuildDate()));
      replay_->Engine().State().rolloverReference = UtcSeconds(reference);
    }
    Decode(body_);
    body_ = std::string();
  }

  // In pieces of a receive thread's size or so: the messages of one piece
  // are decoded while its bytes are still in the cache.
  void Decode(std::string_view bytes) {
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) replay_->Feed(bytes.substr(at, kPiece));
  }

  DecodeOptions options_;
  IClock& clock_;
  IProfile& profile_;
  CPrinter printer_;
  bool notesEnded_ = false;  // the receiver's bytes have begun
  bool inNote_ = false;      // within a note's line
  std::string note_;         // the start of that line
  bool dateNoteSeen_ = false;
  std::optional<std::chrono::sys_days> recordedDate_;
  std::string body_;          // the receiver's bytes gathered before the replay starts
  std::size_t typeScan_ = 0;  // where the search for a start of a message goes on
  std::unique_ptr<CCaptureReplay> replay_;
};

// Decodes a whole capture file's bytes (see CCaptureDecoder).
inline void DecodeCapture(std::string_view file, const DecodeOptions& options, IClock& clock,
                          IProfile& profile, const std::function<void(const std::string&)>& print) {
  CCaptureDecoder decoder(options, clock, profile, print);
  decoder.Feed(file);
  decoder.Finish();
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
