// The main of every test program: the clock guard goes in before any test
// runs, so that no test can move this machine's clock.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/ClockGuard.h"

int main(int argc, char** argv) {
  if (!qor32::test::InstallClockGuard()) {
    std::fprintf(stderr, "cannot install the clock guard; refusing to run tests\n");
    return 2;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
