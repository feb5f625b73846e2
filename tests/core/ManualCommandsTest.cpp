#include "receiver/ManualCommands.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "model/InterfaceType.h"
#include "link/Commands.h"
#include "protocols/oncore/OncoreModels.h"
#include "receiver/RxModeSettings.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += fmt::format("{:02X}", static_cast<unsigned char>(c));
  return out;
}

// What the checksum preview shows for the bytes the sender appends.
std::string AsPreview(CommandFamily family, std::string_view appended) {
  const bool text = family == CommandFamily::Nmea || family == CommandFamily::MotorolaNmea;
  return text ? std::string(appended) : Hex(appended);
}

struct CatalogueCase {
  const char* name;
  int receiverModel;
  int interfaceType;
  ManualCatalogue catalogue;
  std::size_t rows;
};

// One receiver for each catalogue, on an interface that uses it.
const CatalogueCase kCatalogueCases[] = {
    {"Oncore", kModelSsrM8T, kMotorolaBinary, ManualCatalogue::Oncore, 102},
    {"MotorolaNmea", kModelVp, kMotorolaNmea, ManualCatalogue::MotorolaNmea, 8},
    {"Garmin", kModelGarmin, kGarminNmea, ManualCatalogue::Garmin, 4},
    {"Cmc", kModelCmcAllstar, kCmcAllstar, ManualCatalogue::Cmc, 33},
    {"Fallback", kModelUnknown, kGenericNmea, ManualCatalogue::Fallback, 5},
};

TEST(ManualCommands, EveryRowPreviewsTheChecksumTheSenderPutsOnTheWire) {
  test::MemoryProfile profile;
  const std::string linkCode = CmcLinkPassword(profile);
  for (const auto& c : kCatalogueCases) {
    const ManualCommandList list = ChooseManualCommands(c.receiverModel, c.interfaceType, linkCode);
    ASSERT_EQ(list.catalogue, c.catalogue) << c.name;
    ASSERT_EQ(list.items.size(), c.rows) << c.name;
    std::set<std::string> commands;
    for (const ManualCommandItem& item : list.items) {
      SCOPED_TRACE(std::string(c.name) + " " + item.command);
      EXPECT_TRUE(commands.insert(item.command).second) << "listed twice";
      const ManualCommand built = BuildManualCommand(c.interfaceType, item.prefix, item.parameters);
      ASSERT_TRUE(built.command.has_value());
      const ChecksumPreview preview =
          UpdateChecksumPreview(c.interfaceType, item.prefix, item.parameters);
      ASSERT_TRUE(preview.text.has_value());
      ASSERT_FALSE(preview.text->empty());

      const PreparedCommand wire = PrepareCommand(*built.command);
      ASSERT_GT(wire.bytes.size(), built.command->size()) << "sent without a checksum";
      ASSERT_EQ(wire.bytes.substr(0, built.command->size()), *built.command);
      const std::string checksum =
          AsPreview(wire.family, std::string_view(wire.bytes).substr(built.command->size()));
      if (item.prefix == "@@Tk") {
        // Its own check bytes come first, then the message checksum.
        const std::string tail = built.command->substr(item.prefix.size() + item.parameters.size());
        EXPECT_EQ(*preview.text, Hex(tail) + checksum);
      } else {
        EXPECT_EQ(*preview.text, checksum);
      }
    }
  }
}

TEST(ManualCommands, TheCatalogueFollowsModelAndInterface) {
  struct Case {
    int model;
    int type;
    std::optional<ManualCatalogue> catalogue;
    std::size_t rows;
    std::optional<int> commandLimit;
    std::optional<int> prefixLimit;
  };
  const Case cases[] = {
      {kModelM12, kMotorolaBinary, ManualCatalogue::Oncore, 95, 4, 4},
      {kModelTxOncore, kMotorolaBinary, ManualCatalogue::Oncore, 95, 4, 4},
      {kModelSsrM8F, kMotorolaBinary, ManualCatalogue::Oncore, 102, 4, 4},
      {kModelSsrM8T, kMotorolaBinary, ManualCatalogue::Oncore, 102, 4, 4},
      {kModelUtPlus, kMotorolaNmea, ManualCatalogue::MotorolaNmea, 8, 6, 11},
      {kModelSsrM8T, kMotorolaNmea, ManualCatalogue::MotorolaNmea, 8, 6, 11},
      {kModelM12, kMotorolaBinaryRxOnly, std::nullopt, 0, std::nullopt, std::nullopt},
      {kModelVp, kGarminNmea, std::nullopt, 0, std::nullopt, std::nullopt},
      {kModelGarmin, kMotorolaBinary, ManualCatalogue::Garmin, 4, 6, 7},
      {kModelCmcSuperstar, kCmcRxOnly, ManualCatalogue::Cmc, 33, 3, 2},
      {kModelCmcAllstar, kMotorolaBinary, ManualCatalogue::Cmc, 33, 3, 2},
      {kModelUnknown, kMotorolaBinary, ManualCatalogue::Fallback, 5, 3, 4},
      {kModelUnknown, kCmcAllstar, ManualCatalogue::Fallback, 5, 3, 4},
      {kModelGenericNmea, kGenericNmea, ManualCatalogue::Fallback, 5, 3, 4},
      {19, kMotorolaBinary, ManualCatalogue::Fallback, 5, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("model {} type {}", c.model, c.type));
    const ManualCommandList list = ChooseManualCommands(c.model, c.type, "ABCD-123");
    EXPECT_EQ(list.catalogue, c.catalogue);
    EXPECT_EQ(list.items.size(), c.rows);
    EXPECT_EQ(list.commandLimit, c.commandLimit);
    EXPECT_EQ(list.prefixLimit, c.prefixLimit);
  }

  // An M12 lacks the seven "@@S" rows of the GNSS modules, but keeps the
  // "@@W" rows, in table order.
  const auto m12 = ChooseManualCommands(kModelM12, kMotorolaBinary, "ABCD-123").items;
  for (const auto& item : m12) EXPECT_EQ(item.command.find("@@S"), std::string::npos);
  EXPECT_NE(FindManualCommand(m12, "@@Wb"), nullptr);
  EXPECT_EQ(m12.front().command, "@@Aa");
  EXPECT_EQ(m12.back().command, "@@Ws");
  EXPECT_EQ(m12[82].command, "@@Ia");
  EXPECT_EQ(m12[83].command, "@@Ti");
}

TEST(ManualCommands, LookupTellsLetterCaseApart) {
  const auto items = ChooseManualCommands(kModelM12, kMotorolaBinary, "").items;
  struct Case {
    const char* typed;
    const char* prefix;
    const char* description;
    const char* parameters;
  };
  const Case cases[] = {
      {"@@Aa", "@@Aa", "Time of Day [VP. UT, GT]", "FFFFFF"},
      {"@@AA", "@@AA", "Ephemeris Hold Option [VP]", "FF"},
      // Equal to both only when case is ignored: sent as typed.
      {"@@aa", "@@aa", "", ""},
      {"@@Aa ", "@@Aa ", "", ""},
      {"@@Zz", "@@Zz", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ManualCommandItem item = LookUpManualCommand(items, c.typed);
    EXPECT_EQ(item.prefix, c.prefix);
    EXPECT_EQ(item.description, c.description);
    EXPECT_EQ(item.parameters, c.parameters);
  }
}

TEST(ManualCommands, NmeaAndCmcRowsSendTheirPrefix) {
  const auto nmea = ChooseManualCommands(kModelGt, kMotorolaNmea, "").items;
  const ManualCommandItem format = LookUpManualCommand(nmea, "FOR");
  EXPECT_EQ(format.prefix, "$PMOTG,FOR,");
  EXPECT_EQ(format.parameters, "0");
  const auto built = BuildManualCommand(kMotorolaNmea, format.prefix, format.parameters);
  EXPECT_EQ(PrepareCommand(*built.command).bytes, "$PMOTG,FOR,0*2A");

  // CMC: the number is decimal, the prefix its hexadecimal identifier.
  const auto cmc = ChooseManualCommands(kModelCmcSuperstar, kCmcAllstar, "").items;
  const ManualCommandItem navigation = LookUpManualCommand(cmc, "20");
  EXPECT_EQ(navigation.prefix, "14");
  const auto request = BuildManualCommand(kCmcAllstar, navigation.prefix, navigation.parameters);
  EXPECT_EQ(PrepareCommand(*request.command).bytes, std::string("\x01\x14\xEB\x00\x00\x01", 6));
}

TEST(ManualCommands, TheStoredLinkCodeFillsTheCmcRows) {
  test::MemoryProfile profile;
  const std::string builtIn = HexOfText(CmcLinkPassword(profile));
  EXPECT_EQ(builtIn, HexOfText(kDefaultCmcLinkPassword));
  EXPECT_EQ(builtIn.size(), 16u);

  profile.WriteString(kRxSettingsSection, kCmcLinkPasswordValue, "ABCD-123");
  const std::string code = "414243442D313233";
  const auto items = ChooseManualCommands(kModelCmcAllstar, kCmcAllstar, CmcLinkPassword(profile)).items;
  const std::map<std::string, std::string> expected = {
      {"2", code},           {"63", code}, {"64", code + "0000"}, {"84", code},
      {"86", code},          {"99", code}, {"103", code + "00000000000000"},
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item.command);
    const auto found = expected.find(item.command);
    if (found != expected.end()) {
      EXPECT_EQ(item.parameters, found->second);
      EXPECT_TRUE(item.linkCode);
    } else {
      EXPECT_FALSE(item.linkCode);
      EXPECT_EQ(item.parameters.find(code), std::string::npos);
      EXPECT_EQ(item.parameters.find(builtIn), std::string::npos);
    }
  }
  EXPECT_EQ(LookUpManualCommand(items, "103").parameters.size(), 30u);

  // The link code goes out as the receiver expects it: its characters.
  const ManualCommandItem link = LookUpManualCommand(items, "63");
  const auto built = BuildManualCommand(kCmcAllstar, link.prefix, link.parameters);
  EXPECT_EQ(*built.command, std::string("\x01\x3F\xC0\x08", 4) + "ABCD-123");
}

TEST(ManualCommands, AStoredLinkCodeThatIsNotEightPrintableCharactersGivesWayToTheDefault) {
  struct Case {
    const char* stored;
    const char* used;
  };
  const Case cases[] = {
      {"ABCD-123", "ABCD-123"},        {"abcdefgh", "abcdefgh"},          {"ABC", kDefaultCmcLinkPassword},
      {"ABCD-1234", kDefaultCmcLinkPassword}, {"", kDefaultCmcLinkPassword}, {"ABCD\t123", kDefaultCmcLinkPassword},
      {"ABCD\x7f" "123", kDefaultCmcLinkPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    test::MemoryProfile profile;
    profile.WriteString(kRxSettingsSection, kCmcLinkPasswordValue, c.stored);
    EXPECT_EQ(CmcLinkPassword(profile), c.used);
    // What was replaced is written back, so the settings hold what is used.
    EXPECT_EQ(profile.GetString(kRxSettingsSection, kCmcLinkPasswordValue, ""), c.used);
  }
}

TEST(ManualCommands, TheLinkCodeIsMaskedForTheScreen) {
  const std::string code = HexOfText("ABCD-123");
  EXPECT_EQ(MaskLinkCode(code + "0000", "ABCD-123"), std::string(16, '*') + "0000");
  EXPECT_EQ(MaskLinkCode("00" + code + "00" + code, "ABCD-123"),
            "00" + std::string(16, '*') + "00" + std::string(16, '*'));
  EXPECT_EQ(MaskLinkCode("414243442d313233", "ABCD-123"), std::string(16, '*'));
  EXPECT_TRUE(ContainsLinkCode("x414243442d313233", "ABCD-123"));
  EXPECT_FALSE(ContainsLinkCode("41424344", "ABCD-123"));
  EXPECT_EQ(MaskLinkCode("0000", ""), "0000");
  EXPECT_FALSE(ContainsLinkCode("0000", ""));
}

// The link code lives in the settings; its default is written in one place.
TEST(ManualCommands, TheBuiltInLinkCodeIsWrittenOnlyAsTheSettingsDefault) {
  const std::string plain = kDefaultCmcLinkPassword;
  const std::string hex = HexOfText(plain);
  const std::filesystem::path root = std::filesystem::path(QOR32_SOURCE_DIR) / "src";
  std::vector<std::string> holders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string body = text.str();
    if (body.find(plain) != std::string::npos || body.find(hex) != std::string::npos)
      holders.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  EXPECT_EQ(holders, std::vector<std::string>{"core/receiver/RxModeSettings.h"});
}

}  // namespace
}  // namespace qor32
