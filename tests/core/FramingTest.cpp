#include "link/Framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/ThBufferList.h"
#include "protocols/oncore/OncoreCatalogue.h"

namespace qor32 {
namespace {

using namespace std::string_literals;
using Framer = void (*)(FramerState&, std::span<const std::uint8_t>, std::vector<std::string>&);
using Texts = std::vector<std::string>;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Texts Feed(Framer framer, FramerState& state, const Texts& chunks) {
  Texts out;
  for (const auto& chunk : chunks) framer(state, Bytes(chunk), out);
  return out;
}

Texts Feed(Framer framer, const Texts& chunks) {
  FramerState state;
  return Feed(framer, state, chunks);
}

struct FramingCase {
  const char* what;
  Texts chunks;
  Texts expected;
};

void ExpectCases(Framer framer, const std::vector<FramingCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(Feed(framer, c.chunks), c.expected) << c.what;
}

// ---- text lines ----

TEST(FramingText, DollarLineChecks) {
  const std::string gsa = "$GPGSA,A,3,02,05,11,12,18,20,25,29,,,,,1.4,1.1,0.9";
  ExpectCases(FrameTextLines, {
      {"good upper-case checksum is removed", {gsa + "*3D\r"}, {gsa}},
      {"lower-case digits fail", {gsa + "*3d\r"}, {""}},
      {"wrong checksum fails", {gsa + "*3E\r"}, {""}},
      {"nothing between $ and * sums to 00", {"$*00\r"}, {"$"}},
      {"another talker without checksum fails", {"$GNGGA,1,2\r"}, {""}},
      {"$GP with a comma and no checksum passes", {"$GPGGA,1,2\r"}, {"$GPGGA,1,2"}},
      {"$P with a comma and no checksum passes", {"$PGRMT,x\r"}, {"$PGRMT,x"}},
      {"$GP without any comma fails", {"$GPGGA\r"}, {""}},
      {"a * that is not third from the end fails", {"$GPGGA,1*4\r"}, {""}},
      {"shorter than three fails", {"$G\r", "$\r"}, {"", ""}},
      {"lines not starting with $ are not checked", {"T1 OK*zz\r"}, {"T1 OK*zz"}},
  });
}

TEST(FramingText, LineEndsAndCollection) {
  ExpectCases(FrameTextLines, {
      {"a sentence split over two chunks comes once", {"$GPGGA,1", ",2\r\n"}, {"$GPGGA,1,2"}},
      {"CR LF between sentences gives one entry each", {"$PA,1\r\n$PB,2\r\n"}, {"$PA,1", "$PB,2"}},
      {"a lone CR gives an empty entry", {"\r"}, {""}},
      {"CR LF CR LF gives two empty entries", {"\r\n\r\n"}, {"", ""}},
      {"a bare LF ends a line", {"$PA,1\n$PB,2\n"}, {"$PA,1", "$PB,2"}},
      {"a bare LF split from its line", {"$PA,1", "\n", "\n$PB,2\n"}, {"$PA,1", "$PB,2"}},
      {"an LF with nothing collected is skipped", {"\n\n\x01\n"}, {}},
      {"an incomplete line waits", {"abc"}, {}},
      // 0x7F and the upper half are never printable, whatever a code page says.
      {"non-printable bytes are dropped", {"a\x01" "b\x7f" "c\xc3\xa9" "d\tz\r"s}, {"abcdz"}},
      {"non-printables alone then CR", {"\x02\x03\r"}, {""}},
      {"zero bytes are dropped", {"a\0b\r"s}, {"ab"}},
  });
}

TEST(FramingText, LinesAreEmptiedWhenTheyReach800Bytes) {
  const std::string longest(799, 'x');
  const std::string full(800, 'y');
  ExpectCases(FrameTextLines, {
      {"799 bytes pass", {longest + "\r"}, {longest}},
      {"at 800 the line is emptied", {full + "ab\r"}, {"ab"}},
      {"twice", {full + full + "c\r"}, {"c"}},
      {"exactly 800 then CR", {full + "\r"}, {""}},
      {"counted across chunks", {std::string(500, 'x'), std::string(300, 'y'), "d\r"}, {"d"}},
      {"non-printables do not count", {std::string(799, 'x') + "\x01\x01" + "\r"}, {longest}},
  });
}

// ---- "@@" messages ----

// A frame of the table length: "@@", id, payload (filled up with fill),
// checksum, CR LF.
std::string Oncore(const char* id, std::string payload = "", char fill = 'p') {
  std::string frame = "@@"s + id + payload;
  frame.resize(static_cast<std::size_t>(OncoreMessageLength(id[0], id[1])) - 3, fill);
  frame.push_back(static_cast<char>(OncoreChecksum(frame)));
  return frame + "\r\n";
}

std::string Delivered(const std::string& frame) { return frame.substr(0, frame.size() - 3); }

std::string WithBadChecksum(std::string frame) {
  frame[frame.size() - 3] ^= 0x01;
  return frame;
}

TEST(FramingOncore, MessagesAndTheirDataBytes) {
  const std::string bo = Oncore("Bo", "\x12");
  const std::string lfEarly = Oncore("Bo", "\n");                    // LF before 7 bytes
  const std::string lfInData = Oncore("As", "\x01\n\0\r\n@@Bo"s);  // false line ends, "@@"
  const std::string ha = Oncore("Ha", "\n\n\n", '\n');              // LF all through
  ExpectCases(FrameOncoreMessages, {
      {"one message", {bo}, {Delivered(bo)}},
      {"line feeds in the data", {lfInData + lfEarly + ha}, {Delivered(lfInData), Delivered(lfEarly), Delivered(ha)}},
      {"split at a false line end", {lfInData.substr(0, 7), lfInData.substr(7)}, {Delivered(lfInData)}},
      {"an incomplete message waits", {bo.substr(0, 7)}, {}},
      {"an empty chunk does nothing", {"", bo, ""}, {Delivered(bo)}},
  });
}

TEST(FramingOncore, NoiseAndBadFramesDoNotCostTheNextMessage) {
  const std::string bo = Oncore("Bo", "\x12");
  const std::string ea = Oncore("Ea");
  const std::string eqBadSum = WithBadChecksum(Oncore("Eq", "", ' '));
  ExpectCases(FrameOncoreMessages, {
      {"noise line before a message in the same chunk", {"noise\n" + bo}, {Delivered(bo)}},
      {"noise with zero bytes before the @@", {"\0\0x\0"s + bo}, {Delivered(bo)}},
      {"a bad checksum of the exact length", {WithBadChecksum(ea) + bo}, {Delivered(bo)}},
      {"a bad checksum, the good one a chunk later", {WithBadChecksum(ea), bo}, {Delivered(bo)}},
      {"@@Eq passes without its checksum", {eqBadSum + bo}, {Delivered(eqBadSum), Delivered(bo)}},
      {"an id that is not listed", {"@@Ao\x01\x02\x03\r\n" + bo}, {Delivered(bo)}},
      {"a short start that never gets an id", {"@@\r\n" + bo}, {Delivered(bo)}},
      {"a third @", {"@" + bo}, {Delivered(bo)}},
      {"missing carriage return", {ea.substr(0, ea.size() - 2) + "x\n" + bo}, {Delivered(bo)}},
      // A message that lost a byte is shown too long only when a later line
      // feed passes its length; what came in meanwhile is still delivered.
      {"truncated message, then good ones", {ea.substr(0, 40) + bo + ea + ea},
       {Delivered(bo), Delivered(ea), Delivered(ea)}},
      {"a lone line feed", {"\n", bo}, {Delivered(bo)}},
  });
}

TEST(FramingOncore, AssemblyIsEmptiedWhenItReaches800Bytes) {
  const std::string bo = Oncore("Bo", "\x12");
  ExpectCases(FrameOncoreMessages, {
      {"fits before the limit", {std::string(790, 'x') + bo}, {Delivered(bo)}},
      {"cut by the limit, the next survives", {std::string(795, 'x') + bo + bo}, {Delivered(bo)}},
      {"limit counted across chunks", {std::string(400, 'x'), std::string(395, 'x') + bo, bo},
       {Delivered(bo)}},
  });
  FramerState state;
  Feed(FrameOncoreMessages, state, {std::string(2000, '@')});
  EXPECT_LT(state.partialMessage.size(), kMaxMessageLength);
}

// ---- CMC frames ----

std::string Cmc(std::uint8_t id, const std::string& data) {
  std::string frame{'\x01', static_cast<char>(id), static_cast<char>(~id),
                    static_cast<char>(data.size())};
  frame += data;
  unsigned sum = 0;
  for (char c : frame) sum += static_cast<std::uint8_t>(c);
  frame.push_back(static_cast<char>(sum & 0xFF));
  frame.push_back(static_cast<char>((sum >> 8) & 0xFF));
  return frame;
}

TEST(FramingCmc, Frames) {
  const std::string frame = Cmc(20, "\x01\x01\x02\x03\xff\x01");
  std::string badSum = frame;
  badSum.back() ^= 0x01;
  std::string swapped = frame;
  std::swap(swapped[swapped.size() - 2], swapped.back());
  const std::string big = Cmc(33, std::string(255, '\xee'));
  const std::string plain = Cmc(20, "abc");
  ExpectCases(FrameCmcFrames, {
      {"a frame is delivered whole", {frame}, {frame}},
      {"noise before it is skipped", {"\x02\xfe\0"s + frame}, {frame}},
      {"N = 0: six bytes, sum low byte first", {"\x01\x2d\xd2\x00\x00\x01"s}, {"\x01\x2d\xd2\x00\x00\x01"s}},
      {"N = 0 split after N", {"\x01\x2d\xd2\x00"s, "\x00\x01"s}, {"\x01\x2d\xd2\x00\x00\x01"s}},
      {"sum high byte first fails", {"\x01\x2d\xd2\x00\x01\x00"s}, {}},
      {"bad sum is dropped", {badSum + frame}, {frame}},
      {"swapped sum bytes", {swapped}, {}},
      {"255 data bytes", {big}, {big}},
      {"split in every part", {frame.substr(0, 1), frame.substr(1, 2), frame.substr(3, 3), frame.substr(6)}, {frame}},
      {"wrong complement, search resumes after it", {"\x01\x05\x07"s + frame}, {frame}},
      // The complement byte is not looked at again as a start byte.
      {"the bad complement byte is no start", {"\x01\x05"s + plain}, {}},
      {"a wrong complement split from the rest", {"\x01\x05", "\x07"s + frame}, {frame}},
  });
}

TEST(FramingCmc, ForeignCarryOverStartsAfresh) {
  const std::string frame = Cmc(20, "abc");
  for (int cmcState = 1; cmcState <= 7; ++cmcState) {
    FramerState state;
    state.partialMessage = std::string(300, 'x');
    state.cmcState = cmcState;
    state.cmcLength = 3;
    EXPECT_EQ(Feed(FrameCmcFrames, state, {frame}), Texts{frame}) << cmcState;
    EXPECT_EQ(state.cmcState, 0);
  }
}

// ---- the receive thread's view ----

TEST(FramingChunk, AChangeOfFramingDropsTheCarryOver) {
  FramerState state;
  Texts out;
  FrameChunk(Framing::OncoreMessages, state, Bytes("@@Ha\x01\xfe"), out);
  FrameChunk(Framing::TextLines, state, Bytes("$PA,1\r"), out);
  EXPECT_EQ(out, Texts{"$PA,1"});
  FrameChunk(Framing::CmcFrames, state, Bytes("\x01\x14\xeb\x05"), out);
  EXPECT_EQ(state.cmcState, 4);
  FrameChunk(Framing::TextLines, state, Bytes(""), out);  // an empty chunk changes nothing
  EXPECT_EQ(state.cmcState, 4);
  FrameChunk(Framing::OncoreMessages, state, Bytes(Oncore("Bo", "\x12")), out);
  EXPECT_EQ(state.cmcState, 0);
  EXPECT_EQ(out.back(), Delivered(Oncore("Bo", "\x12")));
}

TEST(FramingChunk, WithSixtyFourWaitingTheNextIsDropped) {
  std::string stream;
  for (int i = 0; i < 65; ++i) stream += "$PA," + std::to_string(i) + "\r\n";
  FramerState state;
  Texts out;
  FrameChunk(Framing::TextLines, state, Bytes(stream), out);
  ASSERT_EQ(out.size(), 65u);
  CThBufferList receiveList;
  int added = 0;
  for (auto& message : out) added += receiveList.AddTailBounded(std::move(message), kReceiveListLimit);
  EXPECT_EQ(added, 64);
  EXPECT_EQ(receiveList.RemoveHead(), "$PA,0");
  EXPECT_EQ(receiveList.GetCount(), 63u);
}

}  // namespace
}  // namespace qor32
