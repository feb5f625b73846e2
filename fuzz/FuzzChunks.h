#pragma once
// What every framer target does with an input: the first byte says how many
// of the next bytes are chunk sizes; those sizes are used in turn to cut the
// rest into chunks. The chunked result must equal the result of one whole
// chunk, every message must keep its framer's invariants, and the carry-over
// must stay under the length limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/Framing.h"

namespace qor32::fuzz {

using Framer = void (*)(FramerState&, std::span<const std::uint8_t>, std::vector<std::string>&);

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "framing invariant broken: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

inline void CheckState(const FramerState& state) {
  Require(state.partialMessage.size() < kMaxMessageLength, "carry-over reached the length limit");
  Require(state.cmcState >= 0 && state.cmcState <= 6, "CMC state out of range");
}

template <typename CheckMessage>
void FrameInput(Framer framer, const std::uint8_t* data, std::size_t size, CheckMessage checkMessage) {
  if (size == 0) return;
  const std::size_t sizeCount = data[0] % 8;
  if (size < 1 + sizeCount) return;
  const std::span<const std::uint8_t> sizes(data + 1, sizeCount);
  const std::span<const std::uint8_t> stream(data + 1 + sizeCount, size - 1 - sizeCount);

  FramerState whole;
  std::vector<std::string> wholeOut;
  framer(whole, stream, wholeOut);
  CheckState(whole);

  FramerState chunked;
  std::vector<std::string> chunkedOut;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < stream.size(); ++i) {
    // 0xFF stands for a read of the full buffer.
    const std::size_t want = sizes.empty() ? stream.size()
                             : sizes[i % sizes.size()] == 0xFF ? 2048
                                                              : sizes[i % sizes.size()] + 1u;
    const std::size_t take = want < stream.size() - pos ? want : stream.size() - pos;
    framer(chunked, stream.subspan(pos, take), chunkedOut);
    CheckState(chunked);
    pos += take;
  }

  Require(chunkedOut == wholeOut, "chunked result differs from the whole one");
  Require(chunked.partialMessage == whole.partialMessage && chunked.cmcState == whole.cmcState,
          "chunked carry-over differs");
  const std::string_view input(reinterpret_cast<const char*>(stream.data()), stream.size());
  for (const auto& message : wholeOut) checkMessage(message, input);
}

}  // namespace qor32::fuzz
