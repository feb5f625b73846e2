// qor32-decode reads a capture block by block and decodes each as it comes:
// however the bytes are cut, the output is the one of the whole file, with
// the notes, the date they give and the guessed type spread over the pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "support/Captures.h"
#include "tools/DecodeCapture.h"

namespace qor32 {
namespace {

std::vector<std::string> Decode(std::string_view capture, const tools::DecodeOptions& options,
                                std::size_t piece) {
  test::FakeClock clock;
  test::MemoryProfile profile;
  std::vector<std::string> lines;
  tools::CCaptureDecoder decoder(options, clock, profile, [&](const std::string& line) { lines.push_back(line); });
  for (std::size_t at = 0; at < capture.size(); at += piece) decoder.Feed(capture.substr(at, piece));
  decoder.Finish();
  return lines;
}

std::vector<std::string> DecodeWhole(std::string_view capture, const tools::DecodeOptions& options) {
  test::FakeClock clock;
  test::MemoryProfile profile;
  std::vector<std::string> lines;
  tools::DecodeCapture(capture, options, clock, profile, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}

TEST(CaptureDecoder, AnyCutOfTheBytesDecodesAsTheWholeFile) {
  // The dated Oncore capture's fixes move with its "# Date:" note; the NMEA
  // one has noise before its first sentence; a file of notes only has no
  // output.
  const std::string nmea = test::ReadCapture("garmin15x.log");
  const std::string_view sentences = CaptureBytes(nmea);
  const std::string notes = nmea.substr(0, nmea.size() - sentences.size());
  const std::string noisy = notes + std::string(5000, '\xff') + "$" + std::string(300, 'x') + "\r\n" +
                            std::string(sentences);
  const struct {
    const char* what;
    std::string capture;
  } cases[] = {
      {"oncore-binary.log", test::ReadCapture("oncore-binary.log")},
      {"superstar2.log", test::ReadCapture("superstar2.log")},
      {"noise before the first sentence", noisy},
      {"notes only", "# Name: nothing\n# Date: 2020-04-10\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool json : {false, true}) {
      const tools::DecodeOptions options{.json = json};
      const std::vector<std::string> whole = DecodeWhole(c.capture, options);
      EXPECT_EQ(whole.empty(), std::string_view(c.what) == "notes only");
      for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{4096}})
        EXPECT_EQ(Decode(c.capture, options, piece), whole) << "pieces of " << piece << (json ? ", json" : "");
    }
  }
  // The guess found the sentences behind the noise, and the note's date
  // moved the fixes of the wrapped receiver.
  EXPECT_EQ(DecodeWhole(noisy, {.json = true}), DecodeWhole(nmea, {.json = true}));
  const std::vector<std::string> dated = Decode(test::ReadCapture("oncore-binary.log"), {.json = true}, 1);
  ASSERT_FALSE(dated.empty());
  EXPECT_NE(dated.front().find("\"time\":\"2020-04-10T04:50:00.000Z\""), std::string::npos) << dated.front();
}

}  // namespace
}  // namespace qor32
