#pragma once
// Driving a virtual receiver with the fake clock: from event to event, so
// that every 1PPS edge and every output window happens at its own time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/Framing.h"
#include "protocols/oncore/OncoreCatalogue.h"
#include "sim/OncoreReceiver.h"
#include "sim/SimulatorPort.h"
#include "support/FakeClock.h"

namespace qor32::sim::test {

using qor32::test::FakeClock;

// The tests of a receiver's command set send at half a second and read the
// replies 100 ms later: an Oncore, which reads its input once a second,
// reads it at 510 ms in them unless a test chooses (the phase itself is the
// search tests' business).
inline SimulatorOptions WithPromptReading(SimulatorOptions options) {
  if (!options.inputPhase) options.inputPhase = std::chrono::milliseconds(510);
  return options;
}

inline std::unique_ptr<CSimulatorPort> MakeOncorePort(FakeClock& clock, SimulatorOptions options = {},
                                                      const OncoreModel& model = kOncoreM12Plus) {
  return std::make_unique<CSimulatorPort>(clock, WithPromptReading(std::move(options)),
                                          std::make_unique<COncoreReceiver>(model));
}

template <typename Receiver, typename... Args>
std::unique_ptr<CSimulatorPort> MakePort(FakeClock& clock, SimulatorOptions options, Args&&... args) {
  return std::make_unique<CSimulatorPort>(clock, WithPromptReading(std::move(options)),
                                          std::make_unique<Receiver>(std::forward<Args>(args)...));
}

// The receiver behind a port, as its own class.
template <typename Receiver, typename Fn>
auto WithReceiverAs(CSimulatorPort& port, Fn fn) {
  return port.WithReceiver([&fn](IVirtualReceiver& r) { return fn(static_cast<Receiver&>(r)); });
}

// Moves the clock through every event of the next `duration`.
inline void RunFor(FakeClock& clock, CSimulatorPort& port, std::chrono::nanoseconds duration) {
  const std::int64_t end = clock.MonotonicNs() + duration.count();
  port.Pump();
  for (std::int64_t next = port.NextEventNs(); next <= end; next = port.NextEventNs()) {
    clock.Advance(std::chrono::nanoseconds(next - clock.MonotonicNs()));
    port.Pump();
  }
  clock.Advance(std::chrono::nanoseconds(end - clock.MonotonicNs()));
  port.Pump();
}

// Runs to the given fraction of the current UTC second (or the next one's).
inline void RunToFraction(FakeClock& clock, CSimulatorPort& port, std::chrono::milliseconds fraction) {
  const std::int64_t into = port.TrueUtcNs() % 1'000'000'000;
  std::int64_t wait = fraction.count() * 1'000'000 - into;
  if (wait <= 0) wait += 1'000'000'000;
  RunFor(clock, port, std::chrono::nanoseconds(wait));
}

inline std::vector<std::string> FrameOncore(std::string_view bytes) {
  FramerState state;
  std::vector<std::string> messages;
  FrameOncoreMessages(state, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      messages);
  return messages;
}

inline std::vector<std::string> FrameLines(std::string_view bytes) {
  FramerState state;
  std::vector<std::string> lines;
  FrameTextLines(state, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), lines);
  return lines;
}

inline std::vector<std::string> FrameCmc(std::string_view bytes) {
  FramerState state;
  std::vector<std::string> frames;
  FrameCmcFrames(state, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), frames);
  return frames;
}

// A command as the program sends it.
inline std::string OncoreCommand(std::string_view idAndPayload) {
  std::string command = "@@";
  command += idAndPayload;
  command += static_cast<char>(OncoreChecksum(command));
  command += "\r\n";
  return command;
}

inline void Send(CSimulatorPort& port, std::string_view bytes) {
  port.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

inline unsigned U8At(const std::string& m, std::size_t at) { return static_cast<std::uint8_t>(m.at(at)); }
inline unsigned U16At(const std::string& m, std::size_t at) { return U8At(m, at) << 8 | U8At(m, at + 1); }
inline std::int32_t S32At(const std::string& m, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(U16At(m, at)) << 16 | U16At(m, at + 2));
}

inline std::vector<std::string> WithId(const std::vector<std::string>& messages, std::string_view id) {
  std::vector<std::string> found;
  for (const auto& m : messages)
    if (m.size() >= 4 && m.substr(2, 2) == id) found.push_back(m);
  return found;
}

}  // namespace qor32::sim::test
