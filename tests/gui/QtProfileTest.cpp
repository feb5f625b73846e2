#include "platform/qt/QtProfile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qor32 {
namespace {

class QtProfileTest : public testing::Test {
 protected:
  QString Path() const { return dir_.filePath(QStringLiteral("Qor32.ini")); }
  QTemporaryDir dir_;
};

TEST_F(QtProfileTest, ValuesSurviveANewStoreOnTheSameFile) {
  struct Case {
    std::string section, name, value;
  };
  // Texts that QSettings treats specially on their own: leading "@", commas,
  // '=' and ';', line breaks, blanks at the ends, non-ASCII, key separators.
  const Case cases[] = {
      {"GPS Interface", "Port", "ttyUSB0"},
      {"GPS Interface", "Command", "@@Wb"},
      {"RefLocationDB", "Home, garden", "51.5, -0.12, 45.0"},
      {"RefLocationDB", "a=b;c", " padded "},
      {"RefLocationDB", "Roof/Mast\\2 100%", "two\nlines"},
      {"Dialog Timing size", "Zürich", "Größe"},
      {"General", "Key", "value"},
  };
  {
    CQtProfile profile(Path());
    for (const Case& c : cases) profile.WriteString(c.section, c.name, c.value);
    profile.WriteInt("QorView", "Clock Display Mode Enum", 3);
    profile.WriteInt("QorView", "Negative", -42);
    profile.Flush();
  }
  CQtProfile reread(Path());
  for (const Case& c : cases)
    EXPECT_EQ(reread.GetString(c.section, c.name, "missing"), c.value)
        << c.section << "/" << c.name;
  EXPECT_EQ(reread.GetInt("QorView", "Clock Display Mode Enum", 0), 3);
  EXPECT_EQ(reread.GetInt("QorView", "Negative", 0), -42);
}

TEST_F(QtProfileTest, MissingOrUnreadableValuesGiveTheDefault) {
  CQtProfile profile(Path());
  profile.WriteString("QorView", "Data", "not a number");
  EXPECT_EQ(profile.GetInt("QorView", "Data", 7), 7);
  EXPECT_EQ(profile.GetInt("QorView", "Absent", 4), 4);
  EXPECT_EQ(profile.GetString("Absent section", "Absent", "dflt"), "dflt");
  profile.WriteString("QorView", "Spaced", " 12 ");
  EXPECT_EQ(profile.GetInt("QorView", "Spaced", 0), 12);
}

TEST_F(QtProfileTest, ValueNamesListOneSectionAndFollowDeletes) {
  CQtProfile profile(Path());
  profile.WriteString("RefLocationDB", "Roof/Mast", "1");
  profile.WriteString("RefLocationDB", "Lab\\Bench", "2");
  profile.WriteString("RefLocationDB", "Garden", "3");
  profile.WriteString("RefLocation", "Other section", "4");
  profile.WriteString("RefLocationDB/Sub", "Not mine", "5");

  auto names = profile.ValueNames("RefLocationDB");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Garden", "Lab\\Bench", "Roof/Mast"}));

  profile.DeleteValue("RefLocationDB", "Roof/Mast");
  profile.DeleteValue("RefLocationDB", "Never there");
  names = CQtProfile(Path()).ValueNames("RefLocationDB");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Garden", "Lab\\Bench"}));
  EXPECT_EQ(profile.GetString("RefLocation", "Other section", ""), "4");
  EXPECT_TRUE(profile.ValueNames("Empty").empty());
}

TEST_F(QtProfileTest, NameEncodingIsExact) {
  for (const std::string name : {"plain", "%2F", "a/b\\c%d", "%", "%%25", "trailing %5"})
    EXPECT_EQ(CQtProfile::DecodeName(CQtProfile::EncodeName(name)), name) << name;
  EXPECT_FALSE(CQtProfile::EncodeName("a/b\\c").contains(QLatin1Char('/')));
  EXPECT_FALSE(CQtProfile::EncodeName("a/b\\c").contains(QLatin1Char('\\')));
}

}  // namespace
}  // namespace qor32
