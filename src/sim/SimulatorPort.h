#pragma once
// A virtual receiver behind IPort. The port keeps the receiver's timeline:
// for every true UTC second the 1PPS rise on the chosen modem line (plus
// the configured offset, the receiver's own offset and jitter), the fall
// 100 to 200 ms later, and the output window 100 to 300 ms after the second;
// replies to commands come a moment after the command was written.
//
// A fault schedule plays its faults on this timeline (see FaultSchedule.h).
// A link drop ends every connection to the receiver the way a vanished
// device ends a serial port: reads, writes and line waits fail with EIO,
// for good. Connect() opens a new connection once the drop is over; the
// port's own IPort is the first connection. The receiver runs on through a
// drop, its settings kept.
//
// Time comes from IClock. Pump() carries out everything due by the clock's
// monotonic time: a test moves a fake clock to NextEventNs() and pumps, so
// hours of receiver time pass in milliseconds; in the program StartThread()
// runs a thread that sleeps until the next event and pumps. True UTC runs
// with the monotonic clock from the moment the port was made, so that the
// program setting the PC clock does not move the receiver's seconds.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/IClock.h"
#include "link/FaultSchedule.h"
#include "model/IPort.h"
#include "sim/FaultPlan.h"
#include "sim/SimRandom.h"
#include "sim/SimTime.h"
#include "sim/SkyModel.h"
#include "sim/VirtualReceiver.h"

namespace qor32::sim {

using namespace std::chrono_literals;

struct SimulatorOptions {
  std::string name = "Simulator";
  SimPosition site;
  std::uint64_t seed = 1;
  ModemLine ppsLine = ModemLine::Dcd;
  // The output window opens this long after each UTC second (100-300 ms on
  // real receivers).
  std::chrono::nanoseconds messageDelay = 150ms;
  // Replies follow the end of a command after this long.
  std::chrono::nanoseconds replyDelay = 20ms;
  // A receiver that reads its input once a second (the Oncore) reads it
  // this far into each UTC second; by default at a phase drawn from the
  // seed, as a real unit's phase is nobody's choice.
  std::optional<std::chrono::nanoseconds> inputPhase;
  // The 1PPS rise: the UTC second plus this offset plus up to +-jitter.
  std::chrono::nanoseconds ppsOffset = 0ns;
  std::chrono::nanoseconds ppsJitter = 25ns;
  // The fall follows the rise after this long (100-200 ms on real receivers).
  std::chrono::nanoseconds pulseWidth = 200ms;
  // True UTC minus the PC clock when the port is made: a PC clock that is
  // wrong by this much.
  std::chrono::nanoseconds utcMinusPc = 0ns;
  // Longest sleep of the port's thread between looks at the clock; a test
  // that runs the thread against a fake clock makes it short.
  std::chrono::nanoseconds threadPoll = 200ms;
  // For links that carry no rate (a TCP connection): the receiver hears and
  // is heard whatever the link settings say.
  bool anyLinkSetting = false;
  // Bytes waiting for the program beyond this are lost, as in a UART whose
  // reader has stopped.
  std::size_t receiveLimit = 64 * 1024;
  // Its times count from the making of the port; its jitter, when given,
  // replaces ppsJitter.
  FaultSchedule faults;
};

// The faults played so far: spans begun (drop, mute, power, step), frames
// and edges struck (noise, bad checksum, missing 1PPS), by kind; and the
// leap seconds played.
struct FaultTally {
  std::array<int, kFaultKindCount> count{};
  int leapSeconds = 0;
  int Of(FaultKind kind) const { return count[static_cast<std::size_t>(kind)]; }
};

// Bytes the program wrote, with the link setting they were written at and
// whether the receiver heard them (its power on, the setting its own).
struct SimWrite {
  std::int64_t monotonicNs;
  SerialSettings settings;
  bool heard;
  std::string bytes;
};

// What happened on the port, for tests and for tools that pass the stream on.
struct SimEvent {
  enum class Kind { Bytes, LineRise, LineFall };
  Kind kind;
  std::int64_t monotonicNs;
  std::string bytes;  // Bytes: as they reached the program
};

// A written command in the form the program builds it (see HeardCommands).
std::string CommandAsBuilt(std::string_view written);

class CSimulatorPort : public IPort {
 public:
  CSimulatorPort(IClock& clock, SimulatorOptions options, std::unique_ptr<IVirtualReceiver> receiver);
  ~CSimulatorPort() override;

  // --- Driving the simulation ----------------------------------------------------
  // Carries out every event due by the clock's monotonic time. A backlog of
  // more than two seconds (a suspended machine, a test that jumped) is
  // skipped, as a receiver does not replay the seconds it was not heard in.
  void Pump();
  // The monotonic time of the next event.
  std::int64_t NextEventNs() const;
  // Runs Pump() on a thread of the port until Interrupt() or destruction.
  void StartThread();
  // UTC as a PC clock that is right keeps it (23:59:59 repeated through an
  // inserted leap second).
  std::int64_t TrueUtcNs() const;

  // --- Connections ----------------------------------------------------------------
  // A new connection to the receiver, as opening the device again: null,
  // with the reason, while the link is down. keepAlive is held by the
  // connection (the owner of a shared port passes it).
  std::unique_ptr<IPort> Connect(std::string* error, std::shared_ptr<void> keepAlive = {});
  bool LinkDown() const;
  FaultTally Tally() const;

  // --- Faults and power -----------------------------------------------------------
  void SetFaults(const SimFaults& faults);
  SimFaults Faults() const;
  // Power loss: nothing is sent or heard and the lines drop; power comes
  // back with every receiver setting at its default.
  void PowerOff();
  void PowerOn();
  const FaultSchedule& Schedule() const { return plan_.Schedule(); }

  // --- Watching -------------------------------------------------------------------
  // Called with the port locked: the observer must not call the port.
  void SetObserver(std::function<void(const SimEvent&)> observer);
  // Runs fn with the receiver, the port locked.
  template <typename Fn>
  auto WithReceiver(Fn fn) {
    std::lock_guard lock(mutex_);
    return fn(*receiver_);
  }
  // Everything the program has not read yet, without blocking.
  std::string TakeReceived();
  // Every write of the program so far, and the bytes the receiver heard of
  // them, run together.
  std::vector<SimWrite> Written() const;
  std::string Heard() const;
  // The commands the receiver heard, one a write as the transmit thread
  // writes them, in the form the program builds them: without CR LF, an
  // Oncore command without its checksum byte, an NMEA one without "*hh", a
  // CMC frame without its sum.
  std::vector<std::string> HeardCommands() const;
  SerialSettings LinkSettings() const;
  // Whether a thread waits in WaitForLineChange with every change taken.
  bool LineIdle() const;

  // --- IPort ----------------------------------------------------------------------
  std::string Name() const override { return options_.name; }
  bool Configure(const SerialSettings& settings, std::string* error) override;
  bool SetRate(unsigned baudRate) override;
  IoResult Read(std::span<std::uint8_t> buffer) override;
  IoResult Write(std::span<const std::uint8_t> bytes) override;
  LineWaitResult WaitForLineChange(ModemLine line) override;
  ModemStatus GetModemStatus() override;
  void Interrupt() override;

 private:
  friend class CSimConnection;
  // One opening of the link; lost once the drop count moves on.
  struct Connection {
    std::uint64_t drops = 0;
    bool interrupted = false;
  };
  bool LostLocked(const Connection& c) const { return c.drops != drops_; }
  IoResult ReadOn(Connection& c, std::span<std::uint8_t> buffer);
  IoResult WriteOn(Connection& c, std::span<const std::uint8_t> bytes);
  LineWaitResult WaitOn(Connection& c);
  ModemStatus ModemStatusOn(const Connection& c);
  bool ConfigureOn(const Connection& c, const SerialSettings& settings, std::string* error);
  bool SetRateOn(const Connection& c, unsigned baudRate);
  void InterruptOn(Connection& c);

  enum class EventKind { Plan, Rise, Fall, Messages, Reply, Fault, Read };
  struct Event {
    std::int64_t monotonicNs;
    std::uint64_t order;
    EventKind kind;
    std::int64_t second;
    std::string bytes;
    SerialSettings link;  // Reply: the setting it goes out at
  };

  std::int64_t MonotonicOf(std::int64_t utcNs) const { return monoAnchor_ + (utcNs - utcAnchor_); }
  std::int64_t UtcOf(std::int64_t monotonicNs) const { return utcAnchor_ + (monotonicNs - monoAnchor_); }
  static std::int64_t SecondOf(std::int64_t utcNs);
  void Schedule(std::int64_t monotonicNs, EventKind kind, std::int64_t second, std::string bytes = {},
                SerialSettings link = {});
  void PumpLocked(std::int64_t now);
  void Handle(Event& event, std::int64_t now);
  void PlanSecond(std::int64_t second, std::int64_t now);
  SimMoment MomentLocked(std::int64_t second);
  // Sends bytes the receiver wrote at the given setting (its current one
  // when none is given).
  void Emit(const std::string& bytes, std::int64_t now, const SerialSettings* link = nullptr);
  void SetLineLocked(bool on, std::int64_t now);
  void ApplyFaults(std::int64_t at);
  bool PoweredLocked() const { return powered_ && powerCuts_ == 0; }
  bool LinkMatchesLocked(const SerialSettings& receiver) const;
  void ThreadMain();

  IClock& clock_;
  const SimulatorOptions options_;
  const std::unique_ptr<IVirtualReceiver> receiver_;
  CSkyModel sky_;
  const CLeapCalendar calendar_;
  std::int64_t utcAnchor_;
  std::int64_t monoAnchor_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // readers and line waiters
  std::condition_variable wake_;     // the port's thread
  std::vector<Event> events_;        // a heap on (time, order)
  std::uint64_t nextOrder_ = 0;
  bool started_ = false;
  SkyView skyCache_;
  bool skyCached_ = false;
  SimFaults faults_;
  bool powered_ = true;
  // The schedule's state: spans in force (overlapping ones counted), the
  // drops so far, the step of the receiver's time.
  CFaultPlan plan_;
  int down_ = 0, muted_ = 0, powerCuts_ = 0;
  std::int64_t downUntilNs_ = 0;
  std::uint64_t drops_ = 0;
  int stepSeconds_ = 0;
  FaultTally tally_;
  Connection self_;
  SerialSettings settings_;
  CSimRandom byteRandom_;
  std::deque<std::uint8_t> received_;
  std::vector<SimWrite> written_;
  ModemStatus lines_;
  std::deque<ModemStatus> lineChanges_;
  int lineWaiters_ = 0;
  bool interrupted_ = false;
  bool kicked_ = false;
  // When the line is free again for the next reply.
  std::int64_t replyLineFreeNs_ = 0;
  // When the output of the latest second has left the line: a reply read
  // once a second queues behind it.
  std::int64_t outputLineFreeNs_ = 0;
  // What a receiver that reads once a second has been sent since its last
  // read, and whether the next read is planned.
  std::string pendingInput_;
  bool readPlanned_ = false;
  std::int64_t inputPhaseNs_ = 0;
  void AnswerLocked(std::string_view text, std::int64_t now);
  std::function<void(const SimEvent&)> observer_;
  std::mutex joinMutex_;
  std::thread thread_;
};

}  // namespace qor32::sim
