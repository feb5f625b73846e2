#include "link/Framing.h"

namespace qor32 {

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

// A fixed range, whatever the locale: the decoders parse these bytes as ASCII.
constexpr bool IsPrintable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

void DeliverLine(std::string_view line, std::vector<std::string>& out) {
  if (line.empty() || line.front() != '$') {
    out.emplace_back(line);
    return;
  }
  const auto kept = CheckDollarLine(line);
  // A failed line is still delivered, empty, so that the view can echo it.
  out.emplace_back(kept ? line.substr(0, *kept) : std::string_view());
}

}  // namespace

std::optional<std::size_t> CheckDollarLine(std::string_view line) {
  const std::size_t n = line.size();
  if (n < 3) return std::nullopt;
  if (line[n - 3] == '*') {
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i + 3 < n; ++i) sum ^= static_cast<std::uint8_t>(line[i]);
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool matches = line[n - 2] == kHex[sum >> 4] && line[n - 1] == kHex[sum & 0x0F];
    if (!matches) return std::nullopt;
    return n - 3;
  }
  if (line.find('*') != std::string_view::npos) return std::nullopt;
  const bool knownTalker = line.starts_with("$GP") || line.starts_with("$P");
  if (!knownTalker || line.find(',') == std::string_view::npos) return std::nullopt;
  return n;
}

void FrameTextLines(FramerState& state, std::span<const std::uint8_t> chunk,
                    std::vector<std::string>& out) {
  std::string& line = state.partialMessage;
  const std::uint8_t* p = chunk.data();
  const std::uint8_t* const end = p + chunk.size();
  while (p < end) {
    const std::uint8_t* q = p;
    while (q < end && IsPrintable(*q)) ++q;
    const auto run = static_cast<std::size_t>(q - p);
    // A whole line inside the chunk goes straight from the read buffer into
    // the list, without passing through the carry-over.
    if (line.empty() && q < end && run < kMaxMessageLength &&
        (*q == kCarriageReturn || (*q == kLineFeed && run > 0))) {
      DeliverLine(std::string_view(reinterpret_cast<const char*>(p), run), out);
      p = q + 1;
      continue;
    }
    framing_detail::AppendBounded(line, p, q);
    if (q == end) break;
    const std::uint8_t byte = *q;
    p = q + 1;
    if (byte == kCarriageReturn || (byte == kLineFeed && !line.empty())) {
      DeliverLine(line, out);
      line.clear();
    }
    // Other control and 8-bit bytes are dropped from the line.
  }
}

}  // namespace qor32
