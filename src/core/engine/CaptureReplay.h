#pragma once
// A capture of the receiver's bytes replayed through the framers and the
// decoders, with no port: every message's raw data window line, and each
// position fix and satellite table as they come out of the decoders. The
// decode tool prints these; the corpus tests hold them against another
// decoder's reading of the same bytes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/IClock.h"
#include "model/IProfile.h"

namespace qor32 {

class CReceiverEngine;

enum class CaptureType { Oncore, Nmea, Cmc };

std::optional<CaptureType> CaptureTypeByName(std::string_view name);
// The receiver's bytes of a capture file: the leading lines that begin with
// "#" (the capture's own notes) are skipped.
std::string_view CaptureBytes(std::string_view file);
// The "# Date: YYYY-MM-DD" line among the capture's leading notes, if any:
// the day the capture was recorded.
std::optional<std::chrono::sys_days> CaptureRecordedDate(std::string_view file);
// The protocol whose start of message comes first in the bytes; Oncore when
// none shows.
CaptureType GuessCaptureType(std::string_view bytes);
// The same, nothing when no start of a message shows (yet): a start found in
// the first bytes of a capture is the one found in the whole.
std::optional<CaptureType> FindCaptureType(std::string_view bytes);

// The raw data window's line for a decoder's text: trailing line ends
// dropped, each further line of the text indented on a line of its own.
std::string RawWindowLine(std::string_view text);
// The same line, written over line (whose storage is kept for the next).
void RawWindowLineInto(std::string_view text, std::string& line);

struct CaptureFix {
  std::int64_t utcMs = 0;  // UTC of the fix, milliseconds since 1970
  double latitude = 0;     // degrees
  double longitude = 0;
  double ellipsoidHeight = 0;         // metres
  std::optional<double> mslHeight;    // when the receiver or the geoid gave one
  std::optional<double> speed;        // metres per second
  std::optional<double> track;        // degrees
  int mode = 1;                       // 1 no fix, 2 two-dimensional, 3 three-dimensional
};

struct CaptureSatellite {
  int prn = 0;        // gpsd's PRN (GpsdPrn)
  int elevation = 0;  // degrees
  int azimuth = 0;    // degrees
  int signal = 0;     // the grid's signal level
  bool used = false;  // used for the fix
  int gnssid = 0;     // the system (Gnss's numbers)
  int svid = 0;       // the number in the system
};

struct CaptureSky {
  std::string source;  // the message that refreshed the table ("@@Ha")
  std::vector<CaptureSatellite> satellites;
};

class ICaptureListener {
 public:
  virtual ~ICaptureListener() = default;
  // Whether Line is read: without it the messages build no window lines.
  virtual bool WantsLines() const { return true; }
  // Whether Fix and Sky are read: without them none are gathered.
  virtual bool WantsRecords() const { return true; }
  virtual void Line(const std::string& line) { (void)line; }
  virtual void Fix(const CaptureFix& fix) { (void)fix; }
  virtual void Sky(const CaptureSky& sky) { (void)sky; }
};

class CCaptureReplay {
 public:
  CCaptureReplay(IClock& clock, IProfile& profile, CaptureType type, ICaptureListener& listener);
  ~CCaptureReplay();
  CCaptureReplay(const CCaptureReplay&) = delete;
  CCaptureReplay& operator=(const CCaptureReplay&) = delete;

  // Frames the bytes (a message may continue in the next call) and decodes
  // every complete message.
  void Feed(std::string_view bytes);
  CReceiverEngine& Engine();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace qor32
