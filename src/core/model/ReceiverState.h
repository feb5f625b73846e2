#pragma once
// Everything the engine knows about the connected receiver. It lives on the
// engine thread; the I/O threads see only LinkShared.

#include <cstdint>
#include <optional>
#include <string>

#include "model/IClock.h"
#include "model/IUiSink.h"
#include "model/InterfaceType.h"
#include "model/IPort.h"
#include "model/NavigationInputs.h"
#include "model/ChannelRecord.h"
#include "model/GpsTime.h"
#include "model/NmeaMemory.h"
#include "model/SatelliteGrid.h"

namespace qor32 {

// interfaceType, searchInProgress, ppsLine, ppsEventsEnabled and ppsEdgeTime
// are read by the I/O threads too, so they live in LinkShared.
struct ReceiverState {
  // Link configuration, copied from the port settings by ApplyPortSettings.
  std::string devicePath;
  SerialSettings serial;     // 9600 8N1, no handshake
  bool minimizeInit = false; // "NoGpsInit": skip the search and set-up dialogue

  // Detection.
  bool receiverNotFound = false;
  // "QorView"/"Mode": the type the last successful search settled on.
  int foundType = -1;

  // Receiver identity, filled by detection.
  int receiverModel = 0;
  float firmwareVersion = 0;
  std::string firmwareVersionText;
  int channelCount = 0;       // the count the command sets follow (6 while emulating)
  int realChannelCount = 0;   // the count detection found
  bool hasDgps = false;
  bool hasTraim = false;
  bool plusModel = false;

  // Time.
  CGpsTime gpsTime;
  UtcSeconds fixTime{};       // UTC of the last time message, whole seconds
  float fixSeconds = 0;       // its seconds with fraction
  float fixFraction = 0;      // fraction of the last Oncore time message
  // The week-rollover correction of reported dates measures them against
  // this moment; nothing takes every date as the receiver sent it.
  std::optional<UtcSeconds> rolloverReference;
  UtcSeconds pcTime{};        // PC clock read by the clock routine
  std::int64_t pcUtcErrorMs = 0;
  int gpsUtcOffset = 0;       // GPS-UTC in whole seconds, 0 = none received yet
  int leapPending = -1;       // 1 add, 2 subtract, -1 none received yet
  // The UTC day whose end the announced leap second falls on, when the
  // receiver named it ("@@Gj").
  std::optional<UtcDay> leapDay;
  // fixTime names the inserted second 23:59:60 (and holds 23:59:59); the
  // label before the current one did.
  bool fixIsLeapSecond = false;
  bool fixFollowsLeapSecond = false;
  bool tickConsumed = false;
  bool tickSinceZda = false;
  bool tickSinceRmc = false;
  bool timeMsgSinceTick = false;
  bool messageDriven = false;
  int haFresh = 0;            // freshness countdowns of the Oncore position messages
  int eaFresh = 0;
  int baFresh = 0;
  bool outOfLock = true;
  bool clockWasSet = false;
  bool logSecond = false;
  int latencyCorrectionMs = 0;
  ZoneInfo timeZone;
  int localOffsetMinutes = 0; // UTC = local time + offset
  int clockDisplayMode = 0;   // 0 UTC, 1 PC, 2 LMST, 3 GMST, 4 MJD, 5 PC-UTC
  int syncMode = 0;
  bool syncLimitOn = false;
  int syncLimitMs = 0;
  int syncMaxCorrection = 0;
  bool syncThisSecond = false;
  // From the edge stamp to the clock routine's reading, at the last tick.
  std::int64_t lastTickLatencyNs = 0;
  // PC time at which the last stamped position message arrived, or none.
  std::int64_t positionArrivalNs = -1;
  // "100 PPS" pulse mode: ticks seen in one second.
  bool pulseMode100 = false;
  int pulseCounter = 0;
  // The receiver's own estimate of the error of its next 1PPS, in ns, as
  // its timing status reports it (Oncore T-RAIM status: the negative
  // sawtooth and the one-sigma accuracy; CMC: the 1PPS residual). The
  // second's time quality sample takes them.
  std::optional<double> receiverTimingErrorNs;
  std::optional<double> receiverTimingAccuracyNs;

  // Satellites.
  ChannelTable channels{};
  ChannelTable channelsShown{};
  ChannelTable channelsSorted{};
  ChannelTable channelsSpare{};
  int satelliteSortMode = 4;  // unsorted
  CSatelliteGrid satelliteGrid;  // what the satellites grid shows, cell by cell

  // Oncore position, status and satellite messages.
  int antennaState = 0;         // 0..3, from the receiver status
  bool dgpsActive = false;      // DGPS corrections are coming in
  // Set by the GUI when the user opens the raw data window: the decoders then
  // build their full display lines, as they do in a logging second.
  bool rawDataShown = false;
  // The next T-RAIM status goes to the receiver ID window once: at start and
  // whenever the T-RAIM settings are sent.
  bool traimReportPending = true;
  // The T-RAIM set-up that the receiver was last given.
  struct TraimSetup {
    int rate = 0;
    int enabled = 0;
    int limit = 10;    // units of 100 ns
    int control = 1;   // 1 always on, 2 on while tracking, 3 on while T-RAIM passes
  } traimSetup;
  // The receiver modes dialog's "GPS Rx in Local Time": the receiver reports
  // local time and fixTime is brought back to UTC with localOffsetMinutes.
  bool gpsRxInLocalTime = false;

  // What the NMEA decoder keeps between sentences (repeats, the PVT record's
  // second).
  NmeaMemory nmea;

  // What the decoders tell the navigation engine besides the fix itself, for
  // an engine run without one (tools, fuzzers); with a navigation engine
  // installed it keeps them (NavSet... on the engine reach whichever holds
  // them).
  NavigationInputs nav;

  // "GPS Mode" of the receiver modes: 0 "3-D Nav", 1 "2-D Nav", 2 "0-D Nav
  // (Timing)".
  int gpsMode = 0;

  // Options.
  int navFormat = 0;          // 0 dd.ddd, 1 dd mm.mmm, 2 dd mm ss.sss
  bool tickSound = true;
  bool oolSound = true;

  // Form texts.
  FormTexts form;
};

}  // namespace qor32
