#pragma once
// The time quality history on disk. Opening checks the header and the size,
// then reads and checks the whole file: a damaged end (a crash in the middle
// of a record) is cut off, a file of another program or another version, or
// larger than a history ever grows, is refused and left exactly as it is,
// and a file another running Qor32 writes is refused too (it holds a lock on
// it). After that a thread of this object appends the recorder's batches, a
// minute at a time, each one synced to the disk, and rewrites the file
// without what is no longer kept once it holds a day more than that.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quality/HistoryFormat.h"
#include "quality/QualityRecorder.h"

namespace qor32 {

class CQualityHistoryFile : public IQualityStore {
 public:
  // $XDG_DATA_HOME/qor32/time-quality.history, with ~/.local/share where
  // XDG_DATA_HOME is not set; empty when no home is known.
  static std::string DefaultPath();

  explicit CQualityHistoryFile(std::string path, std::size_t keepSeconds = history::kKeepSeconds,
                               std::size_t keepMinutes = history::kKeepMinutes);
  ~CQualityHistoryFile() override;

  // Opens the file (made, with its folder, when missing) and reads it into
  // contents (the minutes of the last month only, as the recorder keeps
  // them). False, with the reason in problem, when it cannot be used; the
  // file is then not touched. notes gets what was mended (a cut end,
  // skipped records).
  bool Open(HistoryContents* contents, std::string* problem, std::string* notes = nullptr);
  const std::string& Path() const { return path_; }

  // Queues whole records for the writer thread; returns at once.
  void Append(std::vector<std::uint8_t> records) override;
  // Returns once everything queued so far is on the disk (or failed).
  void Drain();
  // Writes what is queued and ends the thread; the file is closed.
  void Close();

  // The last failure to write, empty while writing works.
  std::string LastError() const;
  std::uint64_t BatchesWritten() const;
  std::uint64_t Compactions() const;

 private:
  bool OpenFile(HistoryContents* contents, std::string* problem, std::string* notes);
  void Run();
  bool WriteBatch(const std::vector<std::uint8_t>& batch);
  void CompactIfDue();
  void Count(const std::vector<std::uint8_t>& batch);

  std::string path_;
  std::size_t keepSeconds_;
  std::size_t keepMinutes_;
  std::uint64_t largest_;  // the file's largest valid size
  int fd_ = -1;
  std::uint64_t size_ = 0;            // the file's length, all of it whole records
  std::size_t secondsInFile_ = 0;
  std::size_t minutesInFile_ = 0;
  bool compactionFailed_ = false;     // tried once this run and failed: not again

  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<std::vector<std::uint8_t>> queue_;
  bool writing_ = false;
  bool stop_ = false;
  std::string lastError_;
  std::uint64_t batchesWritten_ = 0;
  std::uint64_t compactions_ = 0;
  std::thread thread_;
};

// Writes a file so that a reader sees the old content or the new, never a
// part: a temporary file beside it (readable by all, for a collector that
// runs as another user), then a rename over it. False with the reason.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error);

}  // namespace qor32
