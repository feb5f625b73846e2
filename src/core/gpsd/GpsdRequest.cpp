// The request parser of the gpsd server: a line into its commands, with a
// scanner for the flat JSON objects that "?WATCH=" and "?DEVICE=" carry.
#include "gpsd/GpsdRequest.h"

#include <charconv>
#include <cstdint>

namespace qor32 {
namespace {

constexpr std::size_t kEchoedLength = 40;  // of a client's text quoted back in an error

struct JsonValue {
  enum class Type { String, Number, True, False, Null } type = Type::Null;
  std::string text;     // a string's contents
  bool integral = false;
  long long integer = 0;
};

using Members = std::vector<std::pair<std::string, JsonValue>>;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes of the client quoted back: printable ASCII only, and not too many.
std::string Quoted(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kEchoedLength)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (text.size() > kEchoedLength) out += "...";
  return out;
}

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// One flat JSON object: strings, numbers, true, false and null as values;
// an object or array inside it is refused.
class CObjectScanner {
 public:
  explicit CObjectScanner(std::string_view text) : text_(text) {}

  // Reads the object that starts at the current position; the position is
  // then just past its "}".
  bool Object(Members& members, std::string& error) {
    SkipSpace();
    if (!Take('{')) return Fail(error, "expected '{'");
    SkipSpace();
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      std::string name;
      if (!String(name, error)) return false;
      SkipSpace();
      if (!Take(':')) return Fail(error, "expected ':' after \"" + Quoted(name) + "\"");
      SkipSpace();
      JsonValue value;
      if (!Value(value, error)) return false;
      members.emplace_back(std::move(name), std::move(value));
      SkipSpace();
      if (Take(',')) continue;
      if (Take('}')) return true;
      return Fail(error, "expected ',' or '}'");
    }
  }

  std::size_t Position() const { return at_; }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  bool Take(char c) {
    if (AtEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[at_])) ++at_;
  }
  static bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
  }

  bool String(std::string& out, std::string& error) {
    if (!Take('"')) return Fail(error, "expected a string");
    for (;;) {
      if (AtEnd()) return Fail(error, "unterminated string");
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail(error, "control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (AtEnd()) return Fail(error, "unterminated string");
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (text_.size() - at_ < 4) return Fail(error, "bad \\u escape");
          unsigned code = 0;
          const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
          if (ec != std::errc() || end != text_.data() + at_ + 4) return Fail(error, "bad \\u escape");
          at_ += 4;
          AppendUtf8(out, code);
          break;
        }
        default: return Fail(error, "bad escape in a string");
      }
    }
  }

  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& value, std::string& error) {
    const char c = Peek();
    if (c == '"') {
      value.type = JsonValue::Type::String;
      return String(value.text, error);
    }
    if (c == '{' || c == '[') return Fail(error, "nested values are not understood");
    if (Word("true")) {
      value.type = JsonValue::Type::True;
      return true;
    }
    if (Word("false")) {
      value.type = JsonValue::Type::False;
      return true;
    }
    if (Word("null")) {
      value.type = JsonValue::Type::Null;
      return true;
    }
    // A number: -?digits[.digits][(e|E)[+-]digits]
    const std::size_t start = at_;
    Take('-');
    std::size_t digits = 0;
    while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_, ++digits;
    if (digits == 0) return Fail(error, "expected a value");
    bool integral = true;
    if (Take('.')) {
      integral = false;
      std::size_t fraction = 0;
      while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_, ++fraction;
      if (fraction == 0) return Fail(error, "bad number");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      integral = false;
      ++at_;
      if (!Take('+')) Take('-');
      std::size_t exponent = 0;
      while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_, ++exponent;
      if (exponent == 0) return Fail(error, "bad number");
    }
    value.type = JsonValue::Type::Number;
    if (integral) {
      const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, value.integer);
      value.integral = ec == std::errc() && end == text_.data() + at_;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

GpsdCommand Error(std::string message) { return {GpsdCommandKind::Error, {}, std::move(message)}; }

std::optional<bool> BooleanOf(const JsonValue& value) {
  if (value.type == JsonValue::Type::True) return true;
  if (value.type == JsonValue::Type::False) return false;
  return std::nullopt;
}

GpsdCommand WatchCommand(const Members& members) {
  GpsdCommand command{GpsdCommandKind::Watch, {}, {}};
  GpsdWatchChange& change = command.watch;
  struct Flag {
    std::string_view name;
    std::optional<bool> GpsdWatchChange::*field;
  };
  static constexpr Flag kFlags[] = {
      {"enable", &GpsdWatchChange::enable}, {"json", &GpsdWatchChange::json},
      {"nmea", &GpsdWatchChange::nmea},     {"scaled", &GpsdWatchChange::scaled},
      {"timing", &GpsdWatchChange::timing}, {"split24", &GpsdWatchChange::split24},
      {"pps", &GpsdWatchChange::pps},
  };
  for (const auto& [name, value] : members) {
    bool known = false;
    for (const Flag& flag : kFlags) {
      if (name != flag.name) continue;
      known = true;
      const auto on = BooleanOf(value);
      if (!on) return Error("Invalid WATCH: \"" + name + "\" takes true or false");
      change.*flag.field = *on;
    }
    if (known) continue;
    if (name == "raw") {
      if (value.type != JsonValue::Type::Number || !value.integral || value.integer < 0 || value.integer > 2)
        return Error("Invalid WATCH: \"raw\" takes 0, 1 or 2");
      change.raw = static_cast<int>(value.integer);
    } else if (name == "device") {
      if (value.type != JsonValue::Type::String) return Error("Invalid WATCH: \"device\" takes a path");
      change.device = value.text;
    } else if (name == "class" || name == "remote") {
      if (value.type != JsonValue::Type::String) return Error("Invalid WATCH: \"" + name + "\" takes a string");
    }
    // Attributes of later protocol versions are passed over.
  }
  return command;
}

GpsdCommand DeviceCommand(const Members& members) {
  for (const auto& [name, value] : members) {
    if (name == "class") continue;
    return Error("Read-only: ?DEVICE= would change the device (\"" + Quoted(name) +
                 "\"); this server changes nothing");
  }
  return {GpsdCommandKind::Device, {}, {}};
}

}  // namespace

std::vector<GpsdCommand> ParseGpsdRequest(std::string_view line) {
  std::vector<GpsdCommand> commands;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && (IsSpace(line[at]) || line[at] == ';')) ++at;
    if (at >= line.size()) return commands;
    if (line[at] == '&') {
      commands.push_back(Error("Read-only: raw writes to the device are refused"));
      return commands;
    }
    if (line[at] != '?') {
      commands.push_back(Error("Unrecognized request '" + Quoted(line.substr(at)) + "'"));
      return commands;
    }
    const std::size_t nameStart = at++;
    while (at < line.size() && line[at] >= 'A' && line[at] <= 'Z') ++at;
    const std::string_view name = line.substr(nameStart + 1, at - nameStart - 1);
    const std::string_view request = line.substr(nameStart, at - nameStart);
    std::optional<Members> object;
    if (at < line.size() && line[at] == '=') {
      ++at;
      CObjectScanner scanner(line.substr(at));
      Members members;
      std::string error;
      if (!scanner.Object(members, error)) {
        commands.push_back(Error("Invalid " + std::string(name.empty() ? "request" : name) + ": " + error));
        return commands;
      }
      at += scanner.Position();
      object = std::move(members);
    }
    // A command ends at ";", at a blank or at the end of the line.
    if (at < line.size() && line[at] != ';' && !IsSpace(line[at])) {
      const std::size_t end = line.find_first_of("; \t\r\n", at);
      commands.push_back(Error("Unrecognized request '" +
                               Quoted(line.substr(nameStart, end == std::string_view::npos ? end : end - nameStart)) +
                               "'"));
      return commands;
    }
    if (name == "VERSION") {
      commands.push_back({GpsdCommandKind::Version, {}, {}});
    } else if (name == "DEVICES") {
      commands.push_back({GpsdCommandKind::Devices, {}, {}});
    } else if (name == "POLL") {
      commands.push_back({GpsdCommandKind::Poll, {}, {}});
    } else if (name == "DEVICE") {
      commands.push_back(object ? DeviceCommand(*object) : GpsdCommand{GpsdCommandKind::Device, {}, {}});
    } else if (name == "WATCH") {
      commands.push_back(object ? WatchCommand(*object) : GpsdCommand{GpsdCommandKind::Watch, {}, {}});
    } else {
      commands.push_back(Error("Unrecognized request '" + Quoted(request) + "'"));
    }
    if (commands.back().kind == GpsdCommandKind::Error) return commands;
  }
}

GpsdPolicy ApplyWatch(GpsdPolicy policy, const GpsdWatchChange& change) {
  if (change.enable) policy.watcher = *change.enable;
  if (change.json) policy.json = *change.json;
  if (change.nmea) policy.nmea = *change.nmea;
  // Binary messages go out as hex, never as they are.
  if (change.raw) policy.raw = *change.raw > 1 ? 1 : *change.raw;
  if (change.scaled) policy.scaled = *change.scaled;
  if (change.timing) policy.timing = *change.timing;
  if (change.split24) policy.split24 = *change.split24;
  if (change.pps) policy.pps = *change.pps;
  if (policy.watcher && !policy.json && !policy.nmea && policy.raw == 0) policy.json = true;
  return policy;
}

}  // namespace qor32
