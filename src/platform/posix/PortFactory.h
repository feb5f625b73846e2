#pragma once

#include <functional>

#include "model/IPort.h"

namespace qor32 {

// The ports of a real machine: "TCP/IP" connects to the stored address,
// any other name opens the serial device under /dev.
class CPortFactory : public IPortFactory {
 public:
  // A connection that is slow to come gives up once this says so (the
  // program is closing).
  void SetCancelTest(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

  std::unique_ptr<IPort> Open(const PortSettings& settings, std::string* error) override;
  std::vector<std::string> ProbePorts() override;
  std::unique_ptr<IPpsSource> OpenPpsDevice(const std::string& name, std::string* error) override;
  std::vector<std::string> ProbePpsDevices() override;

 private:
  std::function<bool()> cancelled_;
};

}  // namespace qor32
