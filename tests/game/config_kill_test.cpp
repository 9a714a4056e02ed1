// Writing the settings into the main archive cannot damage it: a child process saving the
// records is killed at the write points of the save and at random moments, and each time the archive
// opens, every entry and every picture reads, and the records are the old ones or the new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/image_loader.h"
#include "engine/resources/archive.h"
#include "game/config_store.h"
#include "platform/files.h"
#include "support/fake_config_devices.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin != nullptr ? std::string(bin) : std::string();
}

// Two sets of settings that differ in both records.
FakeConfigDevices Settings(char leftKey, int32_t musicVolume) {
  FakeConfigDevices d;
  d.keyboardEnabled = true;
  DefaultKeyAssignments(d.keys);
  d.keys[plat::isLeft][0] = leftKey;
  d.musicEnabled = true;
  d.musicVolume = musicVolume;
  d.soundEnabled = true;
  d.effectsVolume = -300;
  return d;
}
const FakeConfigDevices kOld = Settings('O', 1000);
const FakeConfigDevices kNew = Settings('N', 2000);

void Save(const std::string& path, const FakeConfigDevices& devices) {
  auto archive = std::make_unique<TGPResource>(path, 64);
  const TConfigState state;
  SaveCFG(archive, devices, state, {});
}

// A killed writer leaves its temporary copy beside the archive; the trials remove them so the
// folder does not fill up with copies.
void RemoveTemporaries(const fs::path& dir, const std::string& keep1, const std::string& keep2) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path() != keep1 && e.path() != keep2) fs::remove(e.path());
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// 'O' or 'N' for the settings the archive holds; fails the test for a damaged archive.
char ReadBack(const std::string& path) {
  TGPResource archive(path, 64);
  EXPECT_EQ(archive.Status, 0) << "the main archive opens";
  if (archive.Status != 0) return '?';
  TGPHashCollection& top = archive.Directory();
  for (int32_t g = 0; g < top.ItemCount(); ++g) {
    const std::string groupName = top.Item(g).Name();
    TGPHashCollection* group = archive.GetGroup(groupName);
    EXPECT_NE(group, nullptr) << groupName;
    if (group == nullptr) continue;
    const bool pictures = groupName.rfind("BMP", 0) == 0;
    for (int32_t e = 0; e < group->ItemCount(); ++e) {
      const std::string entry = group->Item(e).Name();
      if (pictures) {
        std::unique_ptr<TGPBitmap> bitmap;
        EXPECT_NE(archive.ReadBitmap(groupName, entry, bitmap), 3) << groupName << "/" << entry;
      } else {
        std::unique_ptr<plat::TStream> s = archive.OpenEntry(groupName, entry);
        EXPECT_NE(s, nullptr) << groupName << "/" << entry;
      }
    }
  }
  std::vector<std::string> logged;
  FakeConfigDevices d;
  TConfigState state;
  LoadCFG(&archive, d, state, [&logged](const std::string& tag, const std::string& text) { logged.push_back(tag + ": " + text); });
  EXPECT_TRUE(logged.empty()) << "the records read whole: " << logged.front();
  if (d.keys == kOld.keys && d.musicVolume == kOld.musicVolume) return 'O';
  if (d.keys == kNew.keys && d.musicVolume == kNew.musicVolume) return 'N';
  ADD_FAILURE() << "records of neither the old nor the new settings";
  return '?';
}

class ConfigKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BinDir().empty()) GTEST_SKIP() << "ZV_BIN_DIR not set";
    const std::string installed = BinDir() + "/Resource/Zarvelune3.bif";
    ASSERT_TRUE(fs::exists(installed)) << "the default content is not built";
    fs::copy_file(installed, oldCopy);
    Save(oldCopy, kOld);
    ASSERT_EQ(ReadBack(oldCopy), 'O');
  }
  void TearDown() override { plat::SetWriteFault(0, plat::TWriteFault::None); }

  TempDir dir{"zv_cfg_kill"};
  std::string oldCopy = (dir.path() / "old.bif").string();
  std::string path = (dir.path() / "Zarvelune3.bif").string();
};

TEST_F(ConfigKillTest, AKillAtEachWritePointLeavesAWholeArchive) {
  fs::copy_file(oldCopy, path, fs::copy_options::overwrite_existing);
  plat::SetWriteFault(0, plat::TWriteFault::None);
  Save(path, kNew);
  const int64_t points = plat::WritePointsSoFar();
  ASSERT_GT(points, 0);
  ASSERT_EQ(ReadBack(path), 'N');
  // Most points are the chunks of the archive's copy, all alike: its first and a sample of
  // the rest, then every point of the records, the flush and the rename.
  std::vector<int64_t> chosen;
  for (int64_t n = 1; n <= points; ++n)
    if (n <= 4 || n > points - 40 || n % 25 == 0) chosen.push_back(n);
  for (const int64_t n : chosen) {
    SCOPED_TRACE("killed at write point " + std::to_string(n) + " of " + std::to_string(points));
    fs::copy_file(oldCopy, path, fs::copy_options::overwrite_existing);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      plat::SetWriteFault(n, plat::TWriteFault::Kill);
      Save(path, kNew);
      ::_exit(0);
    }
    const int status = WaitForChild(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(ReadBack(path), 'O') << "killed before the new archive took the old one's place";
    RemoveTemporaries(dir.path(), path, oldCopy);
  }
}

TEST_F(ConfigKillTest, KillsAtRandomMomentsLeaveAWholeArchive) {
  fs::copy_file(oldCopy, path, fs::copy_options::overwrite_existing);
  // One save's duration sets the range of the kill moments.
  const auto start = std::chrono::steady_clock::now();
  Save(path, kNew);
  Save(path, kOld);
  const auto pair = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 rng(20261219);
  int32_t seen[2] = {0, 0};
  for (int trial = 0; trial < 100; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) {
        Save(path, kNew);
        Save(path, kOld);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<uint32_t>(pair.count() + 1)));
    ::kill(pid, SIGKILL);
    WaitForChild(pid);
    RemoveTemporaries(dir.path(), path, oldCopy);
    const char found = ReadBack(path);
    if (found == 'O') ++seen[0];
    if (found == 'N') ++seen[1];
  }
  EXPECT_EQ(seen[0] + seen[1], 100);
}

}  // namespace
