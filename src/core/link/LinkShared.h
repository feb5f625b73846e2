#pragma once
// What the engine and the three I/O threads share: the two message lists, the
// four metered sections, and the few values the threads read without locks.

#include <atomic>
#include <cstdint>
#include <memory>

#include "link/MeteredSection.h"
#include "link/ThBufferList.h"

namespace qor32 {

struct LinkShared {
  LinkShared();

  CThBufferList receiveList;
  CThBufferList transmitList;

  // Each with initial count 0 and maximum 1.
  std::unique_ptr<MeteredSection> receiveReady;  // at most one "received" in flight
  std::unique_ptr<MeteredSection> ppsReady;      // at most one tick in flight
  std::unique_ptr<MeteredSection> transmitWork;  // commands are waiting
  std::unique_ptr<MeteredSection> stopThreads;   // the threads must end

  std::atomic<int> interfaceType{11};
  std::atomic<bool> searchInProgress{true};
  std::atomic<int> ppsLine{0};
  std::atomic<bool> ppsEventsEnabled{true};
  // An I/O thread found the link gone (a read error, end of file, a
  // hang-up); set before the loss is posted, cleared when the threads start.
  // Waits for a reply end early on it: no reply can come.
  std::atomic<bool> linkFailed{false};
  // Wall-clock UTC of the last accepted 1PPS edge, in nanoseconds.
  std::atomic<std::int64_t> ppsEdgeTimeNs{0};
};

}  // namespace qor32
