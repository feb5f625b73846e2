#include "link/Commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model/InterfaceType.h"
#include "link/Checksums.h"

namespace qor32 {
namespace {

using namespace std::string_literals;

struct ChecksumCase {
  std::string command;
  std::string sent;
};

TEST(Commands, EachFamilyGetsItsChecksum) {
  const ChecksumCase cases[] = {
      // NMEA: exclusive-or of the characters after "$"; an old "*hh" is replaced.
      {"$PMOTG,GGA,0001", "$PMOTG,GGA,0001*01"},
      {"$PMOTG,GGA,0001*00", "$PMOTG,GGA,0001*01"},
      {"$PGRMO,,2", "$PGRMO,,2*75"},
      {"$PGRM", "$PGRM"},  // shorter than 7: sent as it is
      // TAIP: ";*" first, then over everything including ">" and ";*".
      {">QST", ">QST;*" + fmt::format("{:02X}", '>' ^ 'Q' ^ 'S' ^ 'T' ^ ';' ^ '*') + "<"},
      {">QS", ">QS"},
      // CMC: 16-bit sum, low byte first.
      {"\x01\x2D\xD2\x00"s, "\x01\x2D\xD2\x00\x00\x01"s},
      {"\x01\x2D\xD2"s, "\x01\x2D\xD2"s},
      // Oncore: four characters give the exclusive-or of the last two.
      {"@@Cj", "@@Cj"s + static_cast<char>('C' ^ 'j')},
      // A binary 0x2A ("*") in the last-but-one place still counts: a minute of 42.
      {"@@Aa\x0C\x2A\x00"s, "@@Aa\x0C\x2A\x00"s + static_cast<char>('A' ^ 'a' ^ 0x0C ^ 0x2A)},
      // "**" endings give the same byte as when the stars are left out.
      {"@@Cf**", "@@Cf**"s + static_cast<char>('C' ^ 'f')},
      {"UU\x01\x02"s, "UU\x01\x02"s},
      {"T0", "T0"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrepareCommand(c.command).bytes, c.sent) << c.command;
}

struct FamilyCase {
  std::string command;
  CommandFamily family;
  std::optional<std::string> echo;
  AfterQueueing after;
};

TEST(Commands, FamiliesAreTestedInOrderWithTheirEchoAndFollowUp) {
  const FamilyCase cases[] = {
      {"$PMOTG,ZDA,0001", CommandFamily::MotorolaNmea, "$PMOTG,ZDA,0001*1F", AfterQueueing::Pause250},
      {"$PGRMO,,2", CommandFamily::Nmea, "$PGRMO,,2*75", AfterQueueing::DrainNmea},
      {">QST", CommandFamily::Taip, std::nullopt, AfterQueueing::DrainNmea},
      {"\x01\x2D\xD2\x00"s, CommandFamily::Cmc, "<01><2D><D2><00><00><01>", AfterQueueing::DrainCmc},
      {"@@Ha\x00"s, CommandFamily::Oncore, "@@Ha<00><29>", AfterQueueing::DrainOncore},
      {"@@Ci\x01"s, CommandFamily::Oncore, "@@Ci<01><2B>", AfterQueueing::Pause500},
      {"UU\x0A"s, CommandFamily::RawBinary, "<55><55><0A>", AfterQueueing::Nothing},
      {"BIN", CommandFamily::PlainText, std::nullopt, AfterQueueing::Pause500},
      {"NMEA", CommandFamily::PlainText, std::nullopt, AfterQueueing::Pause500},
      {"T0", CommandFamily::PlainText, std::nullopt, AfterQueueing::DiscardReceived},
  };
  for (const auto& c : cases) {
    const PreparedCommand p = PrepareCommand(c.command);
    EXPECT_EQ(p.family, c.family) << c.command;
    if (c.echo) {
      EXPECT_EQ(p.echo, c.echo) << c.command;
    }
    if (c.family == CommandFamily::PlainText) {
      EXPECT_FALSE(p.echo) << c.command;
    }
    EXPECT_EQ(p.after, c.after) << c.command;
  }
}

TEST(Commands, TheTrackCommandEchoesItsTextBoundedByItsLength) {
  EXPECT_EQ(PrepareCommand("@@TkAB").echo, "@@TkAB"s + static_cast<char>('T' ^ 'k' ^ 'A' ^ 'B'));
  const std::string longText = "@@Tk" + std::string(80, 'x');
  EXPECT_EQ(PrepareCommand(longText).echo, longText.substr(0, 59));
}

TEST(Commands, ParseHexParameters) {
  EXPECT_EQ(ParseHexParameters("a 1 2"), "\x0A\x12"s);
  EXPECT_EQ(ParseHexParameters("FF\t00\r\n7"), "\x0F\xF0\x07"s);
  EXPECT_EQ(ParseHexParameters(""), ""s);
  EXPECT_EQ(ParseHexParameters("1G"), std::nullopt);
  EXPECT_EQ(ParseHexParameters("0x12"), std::nullopt);
}

TEST(Commands, ManualCommandsAreBuiltByInterfaceType) {
  EXPECT_EQ(BuildManualCommand(kMotorolaBinary, "@@Ha", "01").command, "@@Ha\x01"s);
  EXPECT_EQ(BuildManualCommand(kMotorolaBinary, "@@Ha", "0Z").warning, kIllegalHexText);
  // "@@Tk": the text as typed, 0xFF and the signed sum + 256, high byte first.
  EXPECT_EQ(BuildManualCommand(kMotorolaBinary, "@@Tk", "AB").command,
            "@@TkAB\xFF\x01\x83"s);  // 65 + 66 + 256 = 0x0183
  EXPECT_EQ(BuildManualCommand(kMotorolaBinary, "@@Tk", "\xFF").command,
            "@@Tk\xFF\xFF\x00\xFF"s);  // -1 + 256 = 0x00FF
  EXPECT_EQ(BuildManualCommand(kCmcAllstar, "2D", "").command, "\x01\x2D\xD2\x00"s);
  EXPECT_EQ(BuildManualCommand(kCmcRxOnly, "2d", "0102").command, "\x01\x2D\xD2\x02\x01\x02"s);
  EXPECT_FALSE(BuildManualCommand(kCmcAllstar, "", "01").command);
  EXPECT_EQ(BuildManualCommand(kGarminNmea, "$PGRMO", ",,2").command, "$PGRMO,,2");
  EXPECT_EQ(BuildManualCommand(kGenericNmea, ">QS", "T").command, ">QST");
  EXPECT_FALSE(BuildManualCommand(kGenericNmea, "$PGR", "").command);
  EXPECT_FALSE(BuildManualCommand(kGenericNmea, "PGRMO", ",,2").command);
}

TEST(Commands, ChecksumPreviewFollowsTheBuiltCommand) {
  EXPECT_EQ(UpdateChecksumPreview(kMotorolaBinary, "@@Ha", "00").text, "29");
  EXPECT_EQ(UpdateChecksumPreview(kMotorolaBinary, "@@Tk", "AB").text,
            fmt::format("FF0183{:02X}", 'T' ^ 'k' ^ 'A' ^ 'B' ^ 0xFF ^ 0x01 ^ 0x83));
  EXPECT_EQ(UpdateChecksumPreview(kMotorolaBinary, "@@H", "00").text, "");
  EXPECT_EQ(UpdateChecksumPreview(kMotorolaBinary, "@@Ha", "0Q").text, "");
  EXPECT_EQ(UpdateChecksumPreview(kCmcAllstar, "2D", "").text, "0001");
  EXPECT_EQ(UpdateChecksumPreview(kCmcAllstar, "", "").warning, kImproperMessageText);
  EXPECT_FALSE(UpdateChecksumPreview(kCmcAllstar, "", "").text);
  EXPECT_EQ(UpdateChecksumPreview(kGarminNmea, "$PGRMO", ",,2*00").text, "*75");
  EXPECT_EQ(UpdateChecksumPreview(kGarminNmea, "$PGR", "").text, "");
}

}  // namespace
}  // namespace qor32
