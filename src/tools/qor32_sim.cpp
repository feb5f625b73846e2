// qor32-sim: a virtual receiver on a pseudo-terminal or on a TCP port of the
// loopback interface, for the program's serial or TCP/IP link, or for other
// GPS software.
//
//   qor32-sim [--model=MODEL] [--pty | --tcp[=PORT]] [--site=LAT,LON,HEIGHT]
//             [--faults=SCHEDULE]
//
// It prints where it serves and runs until interrupted. On a pseudo-terminal
// the receiver hears the program only at its own rate and framing, as a
// real one would; a pseudo-terminal has no modem lines, so there is no 1PPS
// and seconds are message-driven. A fault schedule plays its faults on the
// receiver; a drop of its link closes the TCP connection (or the
// pseudo-terminal) as a lost device would.
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "link/FaultSchedule.h"
#include "platform/posix/PortServer.h"
#include "platform/posix/SystemClock.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualReceivers.h"

namespace {

using namespace qor32;

constexpr unsigned kDefaultTcpPort = 9761;

// The system clock, read only: serving a receiver never sets the PC clock.
class CReadOnlyClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return clock_.MonotonicNs(); }
  std::int64_t RealtimeNs() const override { return clock_.RealtimeNs(); }
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
  void SleepFor(std::chrono::nanoseconds duration) override { clock_.SleepFor(duration); }
  ZoneInfo LocalZone(std::int64_t utcSeconds) const override { return clock_.LocalZone(utcSeconds); }

 private:
  CSystemClock clock_;
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: qor32-sim [--model=MODEL] [--pty | --tcp[=PORT]] [--site=LAT,LON,HEIGHT]\n"
               "  --model=MODEL   the virtual receiver (default %s):\n",
               std::string(sim::DefaultVirtualReceiver().name).c_str());
  for (const auto& model : sim::kVirtualReceiverModels)
    std::fprintf(to, "                    %-12s %s\n", std::string(model.name).c_str(),
                 std::string(model.description).c_str());
  std::fprintf(to,
               "  --pty           serve on a new pseudo-terminal and print its path (default)\n"
               "  --tcp[=PORT]    serve on 127.0.0.1:PORT (default %u; 0 takes a free port)\n"
               "  --site=LAT,LON,HEIGHT  the antenna: degrees, degrees, metres above the ellipsoid\n"
               "  --faults=SCHEDULE  faults the receiver plays (below)\n"
               "  --input-phase=MS   an Oncore reads what it is sent once a second, as the\n"
               "                  hardware does (its replies follow that second's output):\n"
               "                  this far into the second, 0 to 999 (default: a phase drawn\n"
               "                  at random, as a real unit's is nobody's choice)\n"
               "  --help          this text\n\n",
               kDefaultTcpPort);
  std::fputs(std::string(FaultScheduleHelp()).c_str(), to);
  std::fputs("\nA drop over TCP closes the connection and refuses new ones until the link\n"
             "is back (D later), then listens on the same port again. On a\n"
             "pseudo-terminal a drop closes it (the other end reads an error, as from an\n"
             "unplugged adapter); when the link is back a new pseudo-terminal is made,\n"
             "whose path the system chooses and may differ: it is printed on a line of\n"
             "its own on standard output. Each drop and return is also told on standard\n"
             "error. Exit status: 0 interrupted, 1 a fault schedule that cannot be read\n"
             "or nowhere to serve, 2 another bad option.\n",
             to);
}

std::optional<double> Number(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
  return value;
}

std::optional<sim::SimPosition> ParseSite(std::string_view text) {
  sim::SimPosition site;
  double* fields[] = {&site.latitudeDeg, &site.longitudeDeg, &site.heightM};
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',');
    if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
    const auto value = Number(text.substr(0, comma));
    if (!value) return std::nullopt;
    *fields[i] = *value;
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  if (std::abs(site.latitudeDeg) > 90 || std::abs(site.longitudeDeg) > 180 || site.heightM < -1000 ||
      site.heightM > 18000)
    return std::nullopt;
  return site;
}

}  // namespace

int main(int argc, char** argv) {
  const sim::VirtualReceiverModel* model = &sim::DefaultVirtualReceiver();
  std::optional<unsigned> tcpPort;
  sim::SimulatorOptions options;
  options.ppsLine = ModemLine::None;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg.starts_with("--model=")) {
      model = sim::FindVirtualReceiver(arg.substr(8));
      if (model == nullptr) {
        std::fprintf(stderr, "qor32-sim: no virtual receiver \"%s\"; the models are %s\n",
                     std::string(arg.substr(8)).c_str(), sim::VirtualReceiverNames().c_str());
        return 2;
      }
    } else if (arg == "--pty") {
      tcpPort.reset();
    } else if (arg == "--tcp") {
      tcpPort = kDefaultTcpPort;
    } else if (arg.starts_with("--tcp=")) {
      const auto port = Number(arg.substr(6));
      if (!port || *port < 0 || *port > 65535 || *port != static_cast<unsigned>(*port)) {
        std::fprintf(stderr, "qor32-sim: --tcp takes a port from 0 to 65535\n");
        return 2;
      }
      tcpPort = static_cast<unsigned>(*port);
    } else if (arg.starts_with("--faults=")) {
      std::string reason;
      auto faults = ParseFaultSchedule(arg.substr(9), &reason);
      if (!faults) {
        std::fprintf(stderr, "qor32-sim: the fault schedule: %s\n", reason.c_str());
        return 1;
      }
      options.faults = std::move(*faults);
    } else if (arg.starts_with("--input-phase=")) {
      const auto ms = Number(arg.substr(14));
      if (!ms || !(*ms >= 0 && *ms < 1000)) {
        std::fprintf(stderr, "qor32-sim: --input-phase takes milliseconds from 0 to 999\n");
        return 2;
      }
      options.inputPhase = std::chrono::nanoseconds(static_cast<std::int64_t>(*ms * 1e6));
    } else if (arg.starts_with("--site=")) {
      const auto site = ParseSite(arg.substr(7));
      if (!site) {
        std::fprintf(stderr, "qor32-sim: --site takes latitude,longitude,height (degrees, degrees, metres)\n");
        return 2;
      }
      options.site.latitudeDeg = site->latitudeDeg;
      options.site.longitudeDeg = site->longitudeDeg;
      options.site.heightM = site->heightM;
    } else {
      std::fprintf(stderr, "qor32-sim: unknown option %s\n", argv[i]);
      Usage(stderr);
      return 2;
    }
  }

  // SIGINT and SIGTERM end the run; they are taken by sigwait below, so
  // every thread must have them blocked from the start.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  CReadOnlyClock clock;
  options.name = std::string(model->name);
  // A TCP connection carries no rate: the receiver is heard whatever it is.
  options.anyLinkSetting = tcpPort.has_value();
  auto receiver = model->make();
  receiver->Restart();
  const SerialSettings listening = receiver->Listening();
  sim::CSimulatorPort port(clock, options, std::move(receiver));
  // Each opening of the link is a connection to the receiver, which a drop
  // ends.
  const CPortServer::Opener open = [&port](std::string* error) { return port.Connect(error); };
  std::string error;
  auto server = tcpPort ? CPortServer::OnTcp(open, *tcpPort, &error) : CPortServer::OnPty(open, listening, &error);
  if (!server) {
    std::fprintf(stderr, "qor32-sim: %s\n", error.c_str());
    return 1;
  }
  server->SetWatcher([pty = !tcpPort](const std::string& where, const std::string& reason) {
    if (where.empty()) {
      std::fprintf(stderr, "qor32-sim: the link dropped (%s)\n", reason.c_str());
    } else {
      if (pty) std::printf("%s\n", where.c_str());
      std::fprintf(stderr, "qor32-sim: the link is back on %s\n", where.c_str());
    }
    std::fflush(stdout);
  });
  port.StartThread();
  server->Start();
  std::printf("%s\n", server->Where().c_str());
  std::fprintf(stderr, "qor32-sim: %s (%s) at %u bit/s on %s; interrupt to end\n", std::string(model->name).c_str(),
               std::string(model->description).c_str(), listening.baudRate, server->Where().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stops, &signal);
  server->Stop();
  return 0;
}
