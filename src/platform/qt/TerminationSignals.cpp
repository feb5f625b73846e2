#include "platform/qt/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor32 {
namespace {

constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is read by the GUI thread, [1] written by the handler.
int signalPipe[2] = {-1, -1};
// Whether a signal was taken already, and whether the shutdown has begun.
volatile sig_atomic_t signalsTaken = 0;
volatile sig_atomic_t shuttingDown = 0;

extern "C" void OnTerminationSignal(int signalNumber) {
  const bool again = signalsTaken != 0;
  signalsTaken = 1;
  if (again || shuttingDown) {
    // The first request is being carried out and this one will not wait
    // for it: the signal's own action ends the program now.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    return;
  }
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds a request; nothing is lost by dropping this one.
  [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kHandledSignals) ::sigaction(signalNumber, &action, nullptr);
}

CTerminationSignals::~CTerminationSignals() {
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kHandledSignals) ::sigaction(signalNumber, &action, nullptr);
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void CTerminationSignals::MarkShuttingDown() { shuttingDown = 1; }

void CTerminationSignals::OnReadable() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(signalPipe[0], &byte, 1) == 1) last = byte;
  if (last != 0 && onSignal_) onSignal_(last);
}

}  // namespace qor32
