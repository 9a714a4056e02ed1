#include "platform/instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/support/temp_dir.h"

namespace {

TEST(SingleInstance, SecondCopyFindsTheFirstAndItsMessagesReachTheMainLoop) {
  zvtest::TempDir dir;
  plat::App().Initialize();
  std::vector<std::string> got;
  {
    plat::SingleInstance first("zarvelune", dir.Path());
    ASSERT_TRUE(first.Acquire());
    ASSERT_TRUE(first.Listen([&](const std::string& m) { got.push_back(m); }));

    plat::SingleInstance second("zarvelune", dir.Path());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.SendToRunning("restore"));
    EXPECT_FALSE(second.SendToRunning("rm -rf"));  // only the two words are sent at all
    EXPECT_TRUE(second.SendToRunning("terminate"));
    const bool both = plat::App().ServeUntil([&] { return got.size() >= 2; }, 10000);
    EXPECT_TRUE(both);
    EXPECT_EQ(got, (std::vector<std::string>{"restore", "terminate"}));
  }
  // The first copy has gone: the lock is free again and nobody listens.
  plat::SingleInstance third("zarvelune", dir.Path());
  EXPECT_FALSE(third.SendToRunning("restore"));
  EXPECT_TRUE(third.Acquire());
}

TEST(SingleInstance, OnlyALockHeldElsewhereTellsThisCopyToEnd) {
  zvtest::TempDir dir;
  {
    plat::SingleInstance first("zarvelune", dir.Path());
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(first.HeldByAnother());
    plat::SingleInstance second("zarvelune", dir.Path());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.HeldByAnother());
    // Nobody listens: the message is not delivered, and that changes nothing about the lock.
    EXPECT_FALSE(second.SendToRunning("restore"));
  }
  // A folder where no lock can be made: unguarded, not "another copy runs".
  plat::SingleInstance nowhere("zarvelune", dir.Path() + "/missing/folder");
  EXPECT_FALSE(nowhere.Acquire());
  EXPECT_FALSE(nowhere.HeldByAnother());
}

TEST(SingleInstance, NameMustBePlain) {
  zvtest::TempDir dir;
  plat::SingleInstance bad("../x", dir.Path());
  EXPECT_FALSE(bad.Acquire());
}

}  // namespace
