// Sending commands to the receiver, and waiting for their replies.
#include <algorithm>
#include <chrono>

#include "engine/ReceiverEngine.h"
#include "protocols/Decoders.h"

namespace qor32 {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kOncoreQueuePause{200};
constexpr milliseconds kPollPause{10};
constexpr milliseconds kOtherMessagePause{100};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A LORAN answer: a line of letters and digits. An empty line (a lone line
// end, line noise) is no answer.
bool IsAlnumLine(std::string_view line) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && white(line.front())) line.remove_prefix(1);
  while (!line.empty() && white(line.back())) line.remove_suffix(1);
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// What a reply rule sees of one received message.
struct Reply {
  const std::string& message;
  const std::string& decoded;  // the decoder's text, for decoded kinds
};

enum class ReplyKind { Line, NmeaDecoded, Oncore, Cmc, NoWait };

struct ReplyRule {
  bool (*matches)(std::string_view command);
  ReplyKind kind;
  int limitSeconds;
  milliseconds pauseAfter;  // after queueing, for rules without a wait
  bool (*accepts)(std::string_view command, const Reply& reply);
  milliseconds otherMessageCost;  // each other non-empty decoded text
  milliseconds passPause;
};

bool OncoreText(std::string_view command, const Reply& r) {
  return !r.decoded.empty() && StartsWith(r.decoded, command.substr(0, 4));
}

// Checked in this order; the first that matches the command applies.
//
// An Oncore reads its input once a second, and answers behind that second's
// output (Motorola's M12+ Timing Oncore User's Guide, I/O description): a
// reply comes up to two seconds after the command, and "@@Cj"'s 294 bytes
// take another 0.31 s at 9600 bit/s. "$PMOTG,FOR" and "@@Ci" switch the
// protocol with no answer (Synergy's VP Oncore command reference, "Switch
// I/O Format (@@Ci)": "There is no binary response to this command"); the
// switch is done within the second that reads it.
constexpr ReplyRule kReplyRules[] = {
    {[](std::string_view c) { return StartsWith(c, "$PMOTG,FOR"); }, ReplyKind::NoWait, 0,
     milliseconds(1500), nullptr, {}, {}},
    {[](std::string_view c) { return StartsWith(c, "$PMOTG"); }, ReplyKind::Line, 3, {},
     [](std::string_view c, const Reply& r) {
       return c.size() >= 10 && r.message.size() >= 7 &&
              r.message.compare(0, 7, "$GP" + std::string(c.substr(7, 3)) + ",") == 0;
     },
     {}, kPollPause},
    {[](std::string_view c) { return StartsWith(c, "$PGRM") || StartsWith(c, "$GPALM"); },
     ReplyKind::NmeaDecoded, 3, {},
     [](std::string_view c, const Reply& r) {
       return r.message.size() >= 5 && r.message.compare(0, 5, c.substr(0, 5)) == 0;
     },
     {}, kPollPause},
    {[](std::string_view c) { return StartsWith(c, "@@Ci"); }, ReplyKind::NoWait, 0,
     milliseconds(500), nullptr, {}, {}},
    {[](std::string_view c) { return StartsWith(c, "@@Cj"); }, ReplyKind::Oncore, 4, {}, OncoreText,
     {}, kPollPause},
    {[](std::string_view c) {
       return StartsWith(c, "@@Ba") || StartsWith(c, "@@Ea") || StartsWith(c, "@@Ha") ||
              StartsWith(c, "@@Bn") || StartsWith(c, "@@En") || StartsWith(c, "@@Hn");
     },
     ReplyKind::Oncore, 3, {}, OncoreText, {}, kPollPause},
    {[](std::string_view c) { return StartsWith(c, "@@Bh"); }, ReplyKind::Oncore, 3, {},
     [](std::string_view, const Reply& r) { return StartsWith(r.decoded, "@@Ce"); }, {},
     kPollPause},
    {[](std::string_view c) { return StartsWith(c, "@@"); }, ReplyKind::Oncore, 4, {}, OncoreText,
     kOtherMessagePause, kOtherMessagePause},
    // A CMC command that carries the link password (80, the operating mode
    // and position) is acknowledged by message 126 with its id; a unit whose
    // password is another acknowledges nothing (gpsd's Superstar II driver
    // reads 126 as the acknowledgement, drivers/driver_superstar2.c).
    {[](std::string_view c) { return c.size() >= 2 && c[0] == '\x01' && static_cast<std::uint8_t>(c[1]) == 80; },
     ReplyKind::Cmc, 2, {},
     [](std::string_view c, const Reply& r) {
       return r.message.size() >= 5 && static_cast<std::uint8_t>(r.message[1]) == 126 &&
              static_cast<std::uint8_t>(r.message[4]) == static_cast<std::uint8_t>(c[1]);
     },
     {}, kPollPause},
    {[](std::string_view c) { return StartsWith(c, "\x01"); }, ReplyKind::Cmc, 4, {},
     [](std::string_view c, const Reply& r) {
       return !r.decoded.empty() && r.message.size() >= 2 && c.size() >= 2 &&
              r.message[0] == c[0] &&
              static_cast<std::uint8_t>(r.message[1]) == (static_cast<std::uint8_t>(c[1]) & 0x7F);
     },
     kOtherMessagePause, kOtherMessagePause},
    {[](std::string_view c) { return c == "BIN" || c == "NMEA"; }, ReplyKind::NoWait, 0,
     milliseconds(500), nullptr, {}, {}},
    {[](std::string_view c) { return c == "Z" || StartsWith(c, "T"); }, ReplyKind::Line, 2, {},
     [](std::string_view, const Reply& r) { return IsAlnumLine(r.message); }, {}, kPollPause},
};

// The receiver ID lines of the identification probes: the text on reply and
// on time-out, and what each teaches about the receiver.
struct ProbeReport {
  std::string_view command;
  std::string_view onReply;
  std::string_view onTimeout;
};

constexpr ProbeReport kProbeReports[] = {
    {"@@Cj", "", "@@Cj Timeout - no valid version number!"},
    {"@@Ba", "@@Ba OK - must be a 6-channel Rcvr", "@@Ba Timeout - not a 6-channel Rcvr"},
    {"@@Ea", "@@Ea OK - must be an 8-channel Rcvr", "@@Ea Timeout - not an 8-channel Rcvr"},
    {"@@Ha", "@@Ha OK - must be a 12-channel Rcvr", "@@Ha Timeout - not a 12-channel Rcvr"},
    {"@@Bh", "@@Bh OK - must be a DGPS Rcvr", "@@Bh Timeout - must be a non-DGPS Rcvr"},
    {"@@Bn", "@@Bn OK - must have T-RAIM", "@@Bn Timeout - must not have T-RAIM"},
    {"@@En", "@@En OK - must have T-RAIM", "@@En Timeout - must not have T-RAIM"},
    {"@@Hn", "@@Hn OK - must have T-RAIM", "@@Hn Timeout - must not have T-RAIM"},
};

}  // namespace

void CReceiverEngine::QueueCommand(const PreparedCommand& command) {
  // No link, nobody to hear it: nothing piles up for a link opened later.
  if (linkDown_) return;
  link_.transmitList.AddTail(command.bytes);
  link_.transmitWork->Leave(1);
  if (!command.echo) return;
  // The link code is sent as it is but never shown or logged.
  if (command.family == CommandFamily::Cmc || command.family == CommandFamily::RawBinary) {
    // The whole code, and the position-hold code made of its first six
    // characters.
    const std::string code = CmcLinkPassword(profile_);
    EchoRawData("<- " + HideInEcho(HideInEcho(*command.echo, command.family, code), command.family,
                                   code.substr(0, 6)));
  } else
    EchoRawData("<- " + *command.echo);
}

void CReceiverEngine::SendCommand(const std::string& command) {
  const PreparedCommand prepared = PrepareCommand(command);
  QueueCommand(prepared);
  DrainReceived(prepared.after);
}

// Messages drained here are decoded without their echo.
void CReceiverEngine::DrainReceived(AfterQueueing how) {
  switch (how) {
    case AfterQueueing::Nothing: return;
    case AfterQueueing::Pause250: Pause(milliseconds(250)); return;
    case AfterQueueing::Pause500: Pause(milliseconds(500)); return;
    case AfterQueueing::DiscardReceived: link_.receiveList.RemoveAll(); return;
    case AfterQueueing::DrainNmea:
    case AfterQueueing::DrainCmc:
    case AfterQueueing::DrainOncore: break;
  }
  while (!link_.receiveList.IsEmpty()) {
    const std::string message = link_.receiveList.RemoveHead();
    if (how == AfterQueueing::DrainOncore) {
      DecodeOncoreMessage(*this, message);
    } else if (how == AfterQueueing::DrainCmc) {
      DecodeCmcMessage(*this, message);
    } else if (message.size() > 2 && message[0] == '$') {
      DecodeNmeaSentence(*this, message);
    }
  }
}

bool CReceiverEngine::SendCommandWaitReply(const std::string& command) {
  const ReplyRule* rule = nullptr;
  for (const auto& candidate : kReplyRules)
    if (candidate.matches(command)) {
      rule = &candidate;
      break;
    }
  if (rule == nullptr) return false;  // a command without a reply rule is not sent

  const PreparedCommand prepared = PrepareCommand(command);
  QueueCommand(prepared);
  if (prepared.family == CommandFamily::Oncore) Pause(kOncoreQueuePause);
  if (rule->kind == ReplyKind::NoWait) {
    Pause(rule->pauseAfter);
    return true;
  }

  const ProbeReport* report = nullptr;
  for (const auto& candidate : kProbeReports)
    if (StartsWith(command, candidate.command)) report = &candidate;

  const std::int64_t limitNs = std::int64_t{rule->limitSeconds} * 1'000'000'000;
  const std::int64_t start = clock_.MonotonicNs();
  bool replied = false;
  // A link found gone gives no reply: the wait ends at once.
  while (!replied && !closing_.load() && !linkDown_ && !link_.linkFailed.load() &&
         clock_.MonotonicNs() - start < limitNs) {
    while (!replied && !link_.receiveList.IsEmpty()) {
      const std::string message = link_.receiveList.RemoveHead();
      std::string decoded;
      switch (rule->kind) {
        case ReplyKind::Oncore: decoded = DecodeOncoreMessage(*this, message); break;
        case ReplyKind::Cmc: decoded = DecodeCmcMessage(*this, message); break;
        case ReplyKind::NmeaDecoded:
          if (!message.empty() && message[0] == '$') DecodeNmeaSentence(*this, message);
          break;
        case ReplyKind::Line:
        case ReplyKind::NoWait: break;
      }
      replied = rule->accepts(prepared.bytes, Reply{message, decoded});
      if (!replied && !decoded.empty() && rule->otherMessageCost.count() > 0)
        Pause(rule->otherMessageCost);
    }
    if (!replied) Pause(rule->passPause);
  }

  if (report != nullptr) {
    const std::string_view line = replied ? report->onReply : report->onTimeout;
    if (!line.empty()) ui_.AppendReceiverId(std::string(line));
    const std::string_view id = report->command;
    if (replied && id == "@@Ba") state_.channelCount = 6;
    if (replied && id == "@@Ea") state_.channelCount = 8;
    if (replied && id == "@@Ha") state_.channelCount = 12;
    if (id == "@@Bh") state_.hasDgps = replied;
    if (id == "@@Bn" || id == "@@En" || id == "@@Hn") state_.hasTraim = replied;
  }
  return replied;
}

}  // namespace qor32
