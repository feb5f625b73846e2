#include "link/MeteredSection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace qor32 {
namespace {

struct CreateCase {
  int initial;
  int maximum;
  std::size_t nameLength;
  bool created;
};

TEST(MeteredSection, CreationValidatesCountsAndName) {
  const CreateCase cases[] = {
      {0, 1, 0, true},     {1, 1, 0, true},     {2, 1, 0, false},  {-1, 1, 0, false},
      {0, 0, 0, false},    {0, -3, 0, false},   {0, 1, 128, true}, {0, 1, 129, false},
  };
  for (const auto& c : cases) {
    int error = -1;
    auto section = MeteredSection::Create(c.initial, c.maximum, std::string(c.nameLength, 'n'), &error);
    EXPECT_EQ(section != nullptr, c.created)
        << c.initial << "/" << c.maximum << " name " << c.nameLength;
    EXPECT_EQ(error, c.created ? 0 : EINVAL);
  }
}

TEST(MeteredSection, EnterTakesCountsAndTimesOutWhenNoneIsLeft) {
  auto section = MeteredSection::Create(1, 2);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->Enter(0), MeteredSection::kWaitObject0);
  EXPECT_EQ(section->Enter(0), MeteredSection::kWaitTimeout);
  EXPECT_EQ(section->Enter(5), MeteredSection::kWaitTimeout);
}

TEST(MeteredSection, LeaveRefusesToPassTheMaximumAndReportsThePreviousCount) {
  auto section = MeteredSection::Create(0, 1);
  int previous = -1;
  EXPECT_TRUE(section->Leave(1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(section->Leave(1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(section->Leave(-1, &previous));
  EXPECT_EQ(section->AvailableCount(), 1);
}

TEST(MeteredSection, LeaveWakesAWaiter) {
  auto section = MeteredSection::Create(0, 1);
  std::uint32_t result = 0xDEAD;
  std::thread waiter([&] { result = section->Enter(MeteredSection::kInfinite); });
  section->Leave(1);
  waiter.join();
  EXPECT_EQ(result, MeteredSection::kWaitObject0);
  EXPECT_EQ(section->AvailableCount(), 0);
}

TEST(MeteredSection, NamedSectionsAreSharedAndOpenedByName) {
  EXPECT_EQ(MeteredSection::Open("qor32-test-absent"), nullptr);
  auto created = MeteredSection::Create(0, 1, "qor32-test-shared");
  auto opened = MeteredSection::Open("qor32-test-shared");
  ASSERT_TRUE(opened);
  created->Leave(1);
  EXPECT_EQ(opened->Enter(0), MeteredSection::kWaitObject0);
  // Creating an existing name opens it; its counts stay as they are.
  auto again = MeteredSection::Create(1, 1, "qor32-test-shared");
  EXPECT_EQ(again->AvailableCount(), 0);
}

}  // namespace
}  // namespace qor32
