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
// record per fix and per satellite table. The leading notes, and the bytes up
// to the first start of a message when the type is to be guessed, are
// gathered first; after that each piece goes straight to the framers, so a
// capture of any length is decoded in a piece's memory.
class CCaptureDecoder {
 public:
  using Print = std::function<void(const std::string&)>;

  CCaptureDecoder(const DecodeOptions& options, IClock& clock, IProfile& profile, Print print)
      : options_(options), clock_(clock), profile_(profile), printer_(options.json, std::move(print)) {}

  void Feed(std::string_view bytes) {
    if (replay_) return Decode(bytes);
    head_.append(bytes);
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

  // Starts the replay once the notes are whole and the type is known; at the
  // end of the capture with what there is. Each gathered byte is looked at
  // once, however many pieces the notes take.
  void Start(bool atEnd) {
    if (!NotesEnded() && !atEnd) return;
    const std::string_view body = std::string_view(head_).substr(notesEnd_);
    std::optional<CaptureType> type = options_.type;
    if (!type) {
      type = FindCaptureType(body.substr(std::min(typeScan_, body.size())));
      // A start of a message takes up to three bytes: the last two are
      // looked at again with the next piece.
      if (!type && !atEnd) {
        typeScan_ = body.size() < 2 ? 0 : body.size() - 2;
        return;
      }
    }
    replay_ = std::make_unique<CCaptureReplay>(clock_, profile_, type.value_or(CaptureType::Oncore), printer_);
    if (options_.correctRollover) {
      const std::chrono::sys_days reference =
          options_.rolloverReference.value_or(CaptureRecordedDate(head_).value_or(BuildDate()));
      replay_->Engine().State().rolloverReference = UtcSeconds(reference);
    }
    Decode(body);
    head_ = std::string();
  }

  // Whether the leading lines that begin with "#" are behind: the receiver's
  // bytes then start at notesEnd_.
  bool NotesEnded() {
    while (notesEnd_ < head_.size()) {
      if (inNote_) {
        const std::size_t end = head_.find('\n', notesEnd_);
        if (end == std::string::npos) {
          notesEnd_ = head_.size();
          return false;
        }
        notesEnd_ = end + 1;
        inNote_ = false;
      } else if (head_[notesEnd_] == '#') {
        inNote_ = true;
        ++notesEnd_;
      } else {
        return true;
      }
    }
    return false;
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
  std::string head_;          // the bytes gathered before the replay starts
  std::size_t notesEnd_ = 0;  // how far the notes are read, up to the receiver's bytes
  bool inNote_ = false;       // notesEnd_ is inside a note's line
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
