// The save archive on disk: every change replaces it whole, so a kill or a full disk leaves
// the old archive with all its slots; a damaged archive is told apart from a whole one.
#include "engine/resources/save_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "engine/resources/archive.h"
#include "platform/files.h"
#include "resources_test_support.h"

namespace {

using Record = std::array<uint8_t, TGPResource::kSaveRecordSize>;

// A record that names its generation: byte 0 = 1 (in use), bytes 1..4 the generation, and
// every other byte derived from it, so a torn record cannot pass for a whole one.
Record Generation(uint32_t G) {
  Record R{};
  R[0] = 1;
  std::memcpy(R.data() + 1, &G, 4);
  for (size_t I = 5; I < R.size(); ++I) R[I] = static_cast<uint8_t>(G * 31 + I);
  return R;
}

// The generation a slot holds: 0 for an empty slot, -1 for bytes no writer made.
int64_t GenerationOf(const Record& R) {
  if (R == Record{}) return 0;
  uint32_t G = 0;
  std::memcpy(&G, R.data() + 1, 4);
  return R == Generation(G) ? static_cast<int64_t>(G) : -1;
}

Record ReadSlot(TGPResource& A, int32_t Slot) {
  Record R{};
  EXPECT_TRUE(A.ReadSaveRecord(kSaveUserGroup, SaveEntryName(Slot), R.data()));
  return R;
}

// Slot 1 + (g mod 6) takes generation g.
void SaveGeneration(const std::string& File, uint32_t G) {
  EditSaveFile(File, 6, [G](TGPResource& A) {
    const Record R = Generation(G);
    if (!A.WriteSaveRecord(kSaveUserGroup, SaveEntryName(1 + static_cast<int32_t>(G % 6)), R.data()))
      throw plat::EInOutError("slot not written");
  });
}

int WaitForChild(pid_t Pid) {
  int Status = 0;
  while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  return Status;
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSaveFile(File, 6, true); }
  void TearDown() override { plat::SetWriteFault(0, plat::TWriteFault::None); }
  TempDir Dir;
  std::string File = Dir.Path("Zarvelune3.sav");
};

TEST_F(SaveFileTest, AnEditReplacesTheArchiveWhole) {
  SaveGeneration(File, 2);
  TGPResource A(File, plat::fmOpenRead);
  EXPECT_EQ(SaveFileFault(A, 6), "");
  EXPECT_EQ(GenerationOf(ReadSlot(A, 3)), 2);
  EXPECT_EQ(GenerationOf(ReadSlot(A, 1)), 0);
  EXPECT_TRUE(ReadSavePreview(A, 3) == BlankSavePreview());
}

// Kills at random moments of a child that saves slot after slot: after each kill the
// archive opens whole and each slot holds what the last finished save left there.
TEST_F(SaveFileTest, KillsWhileSavingLeaveEverySlotOldOrNew) {
  std::mt19937 Rng(20261219);
  // Kills land anywhere within a few saves' time, however slow the machine is today.
  const auto Began = std::chrono::steady_clock::now();
  SaveGeneration(File, 1);
  SaveGeneration(File, 2);
  const auto SaveTime = std::max<int64_t>(
      200, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Began).count() / 2);
  CreateSaveFile(File, 6, true);
  int Trials = 0, Progressed = 0;
  uint32_t Next = 1;
  for (; Trials < 120; ++Trials) {
    const pid_t Pid = ::fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
      for (uint32_t G = Next;; ++G) SaveGeneration(File, G);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(Rng() % static_cast<uint64_t>(3 * SaveTime)));
    ::kill(Pid, SIGKILL);
    WaitForChild(Pid);
    SCOPED_TRACE("trial " + std::to_string(Trials));
    TGPResource A(File, plat::fmOpenRead);
    ASSERT_EQ(SaveFileFault(A, 6), "") << "the archive must open whole";
    // The newest generation found; every slot must then hold the newest one of its own
    // that is not newer: nothing older, nothing torn.
    int64_t Newest = 0;
    std::array<int64_t, 7> Held{};
    for (int32_t Slot = 1; Slot <= 6; ++Slot) {
      Held[static_cast<size_t>(Slot)] = GenerationOf(ReadSlot(A, Slot));
      ASSERT_GE(Held[static_cast<size_t>(Slot)], 0) << "slot " << Slot << " holds bytes no save wrote";
      Newest = std::max(Newest, Held[static_cast<size_t>(Slot)]);
    }
    for (int32_t Slot = 1; Slot <= 6; ++Slot) {
      int64_t Expected = Newest - ((Newest - (Slot - 1)) % 6 + 6) % 6;
      if (Expected < 1) Expected = 0;
      EXPECT_EQ(Held[static_cast<size_t>(Slot)], Expected) << "slot " << Slot;
    }
    if (Newest >= Next) ++Progressed;
    Next = static_cast<uint32_t>(Newest) + 1;
  }
  EXPECT_GE(Trials, 100);
  EXPECT_GT(Progressed, 0) << "the child should have finished saves between the kills";
  // The next start finds it whole and can save again.
  SaveGeneration(File, Next);
  TGPResource A(File, plat::fmOpenRead);
  EXPECT_EQ(GenerationOf(ReadSlot(A, 1 + static_cast<int32_t>(Next % 6))), Next);
}

// A full disk at any write of a save: the error is raised and the archive is as it was.
TEST_F(SaveFileTest, AFailedWriteAtAnyPointLeavesTheArchiveAsItWas) {
  SaveGeneration(File, 1);
  const std::string Before = plat::ReadFile(File);
  plat::SetWriteFault(0, plat::TWriteFault::None);
  SaveGeneration(File, 2);
  const int64_t Points = plat::WritePointsSoFar();
  ASSERT_GT(Points, 0);
  for (int64_t N = 1; N <= Points; ++N) {
    plat::WriteFile(File, Before);
    plat::SetWriteFault(N, plat::TWriteFault::Fail);
    EXPECT_THROW(SaveGeneration(File, 2), plat::Exception) << "write point " << N;
    plat::SetWriteFault(0, plat::TWriteFault::None);
    EXPECT_TRUE(plat::ReadFile(File) == Before) << "write point " << N;
  }
  // And a fresh archive that cannot be written leaves the old file too.
  plat::SetWriteFault(1, plat::TWriteFault::Fail);
  EXPECT_THROW(CreateSaveFile(File, 6, true), plat::Exception);
  plat::SetWriteFault(0, plat::TWriteFault::None);
  EXPECT_TRUE(plat::ReadFile(File) == Before);
}

TEST_F(SaveFileTest, DamagedArchivesAreToldAndNeverEdited) {
  const std::string Whole = plat::ReadFile(File);
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"cut inside the directory", Whole.substr(0, 200)},
      {"cut inside the last preview", Whole.substr(0, Whole.size() - 30000)},
      {"cut inside the records", Whole.substr(0, 900)},
      {"zero-filled", std::string(Whole.size(), '\0')},
      {"a flipped bit in the magic", [&] { std::string B = Whole; B[5] ^= 0x01; return B; }()},
      {"a flipped bit in the directory", [&] { std::string B = Whole; B[70] ^= 0x10; return B; }()},
      {"empty", ""},
  };
  for (const auto& C : Cases) {
    plat::WriteFile(File, C.Bytes);
    {
      TGPResource A(File, plat::fmOpenRead);
      EXPECT_NE(SaveFileFault(A, 6), "") << C.What;
    }
    EXPECT_THROW(ReadSaveFile(File, 6, [](TGPResource&) {}), ESaveFileDamaged) << C.What;
    EXPECT_THROW(SaveGeneration(File, 3), ESaveFileDamaged) << C.What;
    EXPECT_TRUE(plat::ReadFile(File) == C.Bytes) << C.What << ": a damaged archive is not edited";
  }
}

TEST_F(SaveFileTest, PreviewsMustHaveTheSlotFormat) {
  const std::string Blank = BlankSavePreview();
  EXPECT_TRUE(IsSavePreview(Blank));
  const struct {
    const char* What;
    size_t At;
    char Byte;
  } Cases[] = {{"not BM", 0, 'X'}, {"width 161", 18, static_cast<char>(161)}, {"4 bits", 28, 4},
               {"compressed", 30, 1}, {"stated size", 2, 0}};
  for (const auto& C : Cases) {
    std::string B = Blank;
    B[C.At] = C.Byte;
    EXPECT_FALSE(IsSavePreview(B)) << C.What;
  }
  EXPECT_FALSE(IsSavePreview(Blank.substr(0, Blank.size() - 1)));
  TGPResource A(File, plat::fmOpenReadWrite);
  std::string Other = Blank;
  Other[Other.size() - 1] = 7;
  EXPECT_TRUE(WriteSavePreview(A, 2, Other));
  EXPECT_TRUE(ReadSavePreview(A, 2) == Other);
  EXPECT_FALSE(WriteSavePreview(A, 2, Other.substr(0, 100)));
}

TEST_F(SaveFileTest, ARebuiltArchiveKeepsTheSlotsItIsGiven) {
  std::map<int32_t, TSaveSlotData> Slots;
  const Record R = Generation(9);
  std::string Preview = BlankSavePreview();
  Preview[2000] = 1;
  Slots[4] = {std::string(reinterpret_cast<const char*>(R.data()), R.size()), Preview};
  WriteSaveFile(File, 6, Slots);
  TGPResource A(File, plat::fmOpenRead);
  EXPECT_EQ(SaveFileFault(A, 6), "");
  EXPECT_EQ(GenerationOf(ReadSlot(A, 4)), 9);
  EXPECT_TRUE(ReadSavePreview(A, 4) == Preview);
  EXPECT_EQ(GenerationOf(ReadSlot(A, 3)), 0);
  EXPECT_EQ(plat::FileSize(File), 2449 + 7 * static_cast<int64_t>(BlankSavePreview().size()));
}

}  // namespace
