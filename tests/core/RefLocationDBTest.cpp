// The named reference locations.
#include "nav/RefLocationDB.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "nav/AngleParse.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

TEST(RefLocationDB, StoresListsReadsAndRemovesByTheNameAsTyped) {
  test::MemoryProfile profile;
  CRefLocationDB db(profile);
  const Position roof{52.9103, 6.8667, 80.5, 40.25};
  db.Store("Roof / mast \\ east = 1", roof);
  db.Store("Zürich Üetliberg", {47.35, 8.49, 920, 870});
  db.Store("", roof);  // no name, nothing stored
  auto names = db.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Roof / mast \\ east = 1", "Zürich Üetliberg"}));

  const auto text = db.Text("Roof / mast \\ east = 1");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "52.9102999999999994 6.8666999999999998 80.5000000000000000 40.2500000000000000");
  EXPECT_EQ(LeadingNumbers(*text, 4), (std::vector<double>{52.9103, 6.8667, 80.5, 40.25}));
  EXPECT_EQ(db.Text("roof"), std::nullopt);

  EXPECT_TRUE(db.Remove("Zürich Üetliberg"));
  EXPECT_FALSE(db.Remove("Zürich Üetliberg"));
  EXPECT_EQ(db.Names(), (std::vector<std::string>{"Roof / mast \\ east = 1"}));
}

}  // namespace
}  // namespace qor32
