// The framers against byte streams recorded from real receivers, and the rule
// that where a stream is cut into chunks never changes what comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "link/Framing.h"
#include "support/Captures.h"
#include "protocols/oncore/OncoreCatalogue.h"

namespace qor32 {
namespace {

using Texts = std::vector<std::string>;

// The receiver's bytes of a capture: everything after its leading "#" lines.
std::string CaptureBytes(const std::string& name) {
  const std::string text = test::ReadCapture(name);
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == '#') {
    const std::size_t lineEnd = text.find('\n', pos);
    pos = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
  }
  return text.substr(pos);
}

// The lines of the independent decode that begin with prefix.
Texts CheckLines(const std::string& name, const std::string& prefix) {
  std::istringstream text(test::ReadCapture(name + ".chk"));
  Texts lines;
  for (std::string line; std::getline(text, line);)
    if (line.starts_with(prefix)) lines.push_back(line);
  return lines;
}

std::size_t CountCheckRecords(const std::string& name, const std::string& record) {
  std::size_t count = 0;
  for (const auto& line : CheckLines(name, "{"))
    count += line.find("\"class\":\"" + record + "\"") != std::string::npos;
  return count;
}

Texts FrameInChunks(Framing framing, const std::string& stream, const std::vector<std::size_t>& cuts) {
  FramerState state;
  Texts out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    FrameChunk(framing, state, std::span(reinterpret_cast<const std::uint8_t*>(stream.data()) + from, cut - from), out);
    from = cut;
  }
  return out;
}

Texts FrameWhole(Framing framing, const std::string& stream) {
  return FrameInChunks(framing, stream, {stream.size()});
}

std::size_t CountIf(const Texts& messages, const std::string& prefix) {
  std::size_t count = 0;
  for (const auto& m : messages) count += m.starts_with(prefix);
  return count;
}

TEST(FramingCorpus, OncoreCapturesFrameWithoutALostOrBadMessage) {
  struct Capture {
    const char* name;
    const char* positionId;  // one per fix, as the independent decode counts them
  };
  for (const Capture capture : {Capture{"oncore-m12.log", "@@Ha"}, Capture{"oncore-binary.log", "@@Ea"}}) {
    SCOPED_TRACE(capture.name);
    const std::string stream = CaptureBytes(capture.name);
    const Texts messages = FrameWhole(Framing::OncoreMessages, stream);
    // These captures hold nothing but messages, back to back: the delivered
    // messages with their checksum and CR LF must tile the whole stream.
    std::size_t pos = 0;
    for (const auto& message : messages) {
      ASSERT_TRUE(message.starts_with("@@"));
      ASSERT_EQ(message.size() + 3, static_cast<std::size_t>(ExpectedOncoreLength(message + "...")));
      ASSERT_EQ(stream.compare(pos, message.size(), message), 0) << "at " << pos;
      pos += message.size() + 3;
    }
    EXPECT_EQ(pos, stream.size());
    EXPECT_EQ(CountIf(messages, capture.positionId), CountCheckRecords(capture.name, "TPV"));
  }
}

TEST(FramingCorpus, CmcCaptureFramesWithoutABadFrame) {
  const std::string stream = CaptureBytes("superstar2.log");
  const Texts frames = FrameWhole(Framing::CmcFrames, stream);
  // Back to back from the first byte; the capture stops inside its last frame.
  std::size_t pos = 0;
  for (const auto& frame : frames) {
    ASSERT_TRUE(IsValidCmcFrame(frame));
    ASSERT_EQ(stream.compare(pos, frame.size(), frame), 0) << "at " << pos;
    pos += frame.size();
  }
  const std::size_t unfinished = stream.size() - pos;
  ASSERT_GE(unfinished, 4u);
  EXPECT_LT(unfinished, 4u + static_cast<std::uint8_t>(stream[pos + 3]) + 2u);
  // Message 20 carries the fix.
  std::size_t navigation = 0;
  for (const auto& frame : frames) navigation += frame[1] == 20;
  EXPECT_EQ(navigation, CountCheckRecords("superstar2.log", "TPV"));
  EXPECT_EQ(frames.size(), 30u);
}

TEST(FramingCorpus, NmeaCapturesPassEveryCheck) {
  for (const char* name : {"garmin15x.log", "ublox-lea-4s.log"}) {
    SCOPED_TRACE(name);
    // The independent decode echoes each sentence it took; ours arrive
    // without their "*hh".
    Texts expected = CheckLines(name, "$");
    for (auto& line : expected) line.erase(line.size() - 3);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(FrameWhole(Framing::TextLines, CaptureBytes(name)), expected);
  }
}

struct CaptureFraming {
  const char* name;
  Framing framing;
};

constexpr CaptureFraming kOwnFramings[] = {
    {"oncore-m12.log", Framing::OncoreMessages}, {"oncore-binary.log", Framing::OncoreMessages},
    {"superstar2.log", Framing::CmcFrames},      {"garmin15x.log", Framing::TextLines},
    {"ublox-lea-4s.log", Framing::TextLines},
};

TEST(FramingCorpus, EveryTwoChunkSplitGivesTheWholeResult) {
  for (const auto& c : kOwnFramings) {
    SCOPED_TRACE(c.name);
    const std::string stream = CaptureBytes(c.name);
    const Texts whole = FrameWhole(c.framing, stream);
    ASSERT_FALSE(whole.empty());
    for (std::size_t cut = 0; cut <= stream.size(); ++cut)
      ASSERT_EQ(FrameInChunks(c.framing, stream, {cut, stream.size()}), whole) << "cut at " << cut;
  }
}

// Each capture through each framer, so that the noise paths are cut too.
TEST(FramingCorpus, RandomChunkSizesGiveTheWholeResult) {
  for (const auto& c : kOwnFramings) {
    const std::string stream = CaptureBytes(c.name);
    for (Framing framing : {Framing::TextLines, Framing::OncoreMessages, Framing::CmcFrames}) {
      SCOPED_TRACE(std::string(c.name) + " framing " + std::to_string(static_cast<int>(framing)));
      const Texts whole = FrameWhole(framing, stream);
      for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        // Small pieces for some seeds, read-sized ones for others.
        std::uniform_int_distribution<std::size_t> size(1, seed % 2 ? 16 : 2048);
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < stream.size();) cuts.push_back(at = std::min(stream.size(), at + size(random)));
        ASSERT_EQ(FrameInChunks(framing, stream, cuts), whole) << "seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace qor32
