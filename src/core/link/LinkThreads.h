#pragma once
// The three threads that move bytes and edges between the port and the
// engine:
//   receive   reads the port, frames the bytes, fills receiveList and posts
//             "received" when receiveReady can be taken;
//   line      waits for modem-line changes and turns a rise of the 1PPS line
//             (after a fall) into a stamped tick, posted when ppsReady can be
//             taken; with a kernel PPS device it fetches the device's edges,
//             stamped by the kernel, instead;
//   transmit  writes what transmitList holds when transmitWork is left.
// One leave of stopThreads, passed on by each thread as it ends, wakes all
// three, and a stop flag they look at first tells them to end (the signal
// may be held for a moment by the thread passing it on); Interrupt() on the
// port wakes those blocked in it.
// A thread that finds the link gone (a read or write error, end of file, a
// hang-up) reports the loss, once per start, and the engine decides what
// follows: the threads never reopen anything themselves.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "model/IClock.h"
#include "model/IPort.h"
#include "model/IPpsSource.h"
#include "link/LinkShared.h"

namespace qor32 {

// A queued command as the transmit thread writes it: with CR LF, except for
// the frames that begin with DLE.
std::string OnTheWire(const std::string& command);

// What a lost link is said as: the system's text for the error, or for 0
// (end of file) that the other end closed the link.
std::string LinkLossReason(int error);

struct LinkCallbacks {
  std::function<void()> postReceived;  // called on the receive thread
  std::function<void()> postTick;      // called on the line thread
  // The link is gone, with the errno of the failed call (0: end of file);
  // called on whichever I/O thread found it, at most once per Start().
  std::function<void(int error)> postLinkLost;
};

class CLinkThreads {
 public:
  CLinkThreads(LinkShared& shared, IClock& clock, LinkCallbacks callbacks);
  ~CLinkThreads();

  // Starts the three threads on the port. The port and the PPS device (if
  // any: the 1PPS then comes from it, whatever modem line is set) must
  // outlive Stop(). The edge state starts fresh: line events enabled, no
  // line armed, no loss reported.
  void Start(IPort& port, IPpsSource* pps = nullptr);
  // Signals the stop, wakes the threads and joins them. Returns whether they
  // had all ended within the bound.
  bool Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(1000));
  bool Running() const { return running_; }

 private:
  void ReceiveMain();
  void LineMain();
  void TransmitMain();
  bool WriteCommand(const std::string& command);
  bool StopRequested();
  bool WaitForStop(std::uint32_t timeoutMs);
  void DeviceLineMain();
  void FireTick(std::int64_t edgeNs);
  void ReportLoss(int error);

  LinkShared& shared_;
  IClock& clock_;
  LinkCallbacks callbacks_;
  IPort* port_ = nullptr;
  IPpsSource* pps_ = nullptr;
  bool running_ = false;
  // Set by Stop before it signals: a look at the stop signal may find it
  // held for a moment by a thread that passes it on, this flag never.
  std::atomic<bool> stopping_{false};
  std::thread receiveThread_, lineThread_, transmitThread_;
  // Per modem line (indexed by ModemLine): armed after a fall of the line;
  // a rise fires only when armed. Line thread only.
  std::array<bool, 4> armed_{};
};

}  // namespace qor32
