#pragma once
// Everything a decoder may do beyond its own message: the whole list. The
// Oncore, NMEA and CMC decoders hold this and nothing else of the engine,
// which implements it; a test of one decoder can stand in for it.
//
// All of it runs on the engine thread, one message at a time, in the order
// the decoder calls it. SendCommand drains the received messages through the
// decoders again before it returns, so a decoder keeps its working texts in
// its own call (OncoreDecoding, CmcDecoding), never in the host.

#include <cstdint>
#include <optional>
#include <string>

#include "model/EngineTimers.h"
#include "model/ILogWriter.h"
#include "model/ReceiverState.h"

namespace qor32 {

class IDecoderHost {
 public:
  virtual ~IDecoderHost() = default;

  // --- The receiver state ----------------------------------------------
  // Read and written by the decoders directly.
  virtual ReceiverState& State() = 0;
  virtual int InterfaceType() const = 0;
  // Tells the windows the receiver's identity after a decoder changed it.
  virtual void PublishIdentity() = 0;
  // The PC clock now (UTC, nanoseconds since 1970): the arrival of a message.
  virtual std::int64_t RealtimeNs() const = 0;

  // --- The satellites grid ---------------------------------------------
  // Writes one summary cell (rows 18 to 21) of the grid model; the flush
  // hands the cells that changed to the windows.
  virtual void SetSatelliteCell(int row, int column, const std::string& text) = 0;
  virtual void FlushSatelliteCells() = 0;
  // Refreshes the grid's rows from State().channels.
  virtual void UpdateSatelliteTable() = 0;

  // --- The navigation engine -------------------------------------------
  // The rules of each setter are NavigationInputs'.
  virtual void NavSetDops(double gdop, double pdop, double hdop, double vdop, double tdop) = 0;
  virtual std::string NavDopText() const = 0;
  virtual void NavSetFixDimension(int dimension) = 0;
  virtual int NavFixDimension() const = 0;
  virtual void NavSetTrackedSatellites(int count) = 0;
  virtual void NavSetSpeed(double knots) = 0;
  virtual void NavSetHeading(double degrees) = 0;
  virtual void NavSetSolutionQuality(int code) = 0;
  // Geoid height above the ellipsoid in metres; nothing without a source.
  virtual std::optional<double> GeoidSeparation(double latitude, double longitude) const = 0;
  // One fix: the navigation engine takes it and the position texts follow.
  virtual void UpdatePositionDisplay(double latitude, double longitude, double ellipsoidHeight,
                                     double mslHeight) = 0;

  // --- The displays ----------------------------------------------------
  virtual void SetPositionMode(int mode) = 0;
  virtual void SetAntennaStatus(int state) = 0;
  virtual void SetStatusMessage(std::string text) = 0;
  // The main form's texts as they stand.
  virtual void ShowForm() = 0;
  // The receiver ID window: its whole text, or one more line.
  virtual void SetReceiverIdText(const std::string& text) = 0;
  virtual void AppendReceiverId(const std::string& line) = 0;

  // --- The data logs ---------------------------------------------------
  virtual ILogWriter& Logs() = 0;

  // --- The receiver and its link ---------------------------------------
  // Sends a command of the receiver's family (completed with its checksum).
  virtual void SendCommand(const std::string& command) = 0;
  // Whether the 1PPS edges reach the engine: not while the receiver gives a
  // hundred pulses a second.
  virtual void SetPpsEventsEnabled(bool enabled) = 0;
  // The engine's timers that watch the receiver (model/EngineTimers.h).
  virtual void SetTimer(int timerId, std::uint32_t intervalMs) = 0;
  virtual void KillTimer(int timerId) = 0;
  virtual bool TimerActive(int timerId) const = 0;

  // --- Marking the second ----------------------------------------------
  // A time message that stands in for a missing 1PPS tick runs the clock
  // routine, then the clock texts, itself.
  virtual void SyncPcClock() = 0;
  virtual void UpdateTimeDisplay() = 0;
};

}  // namespace qor32
