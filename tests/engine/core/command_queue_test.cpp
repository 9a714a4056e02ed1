/*
 * Fills a TExecuteLine through its Put calls, then checks the raw 32-bit words, the end position
 * or the order of kinds read back. A record's first word holds its kind in the low half and a
 * status in the high half; longer records follow it with handles and packed 16-bit halves. Reading
 * goes Rewind, then Next until AtEnd, and an execution pass runs between BeginExecute and
 * EndExecute.
 */
#include "engine/core/command_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/exception.h"

namespace {

// Rewinds first, so earlier reads do not matter, and masks off the high half, which carries the
// status.
std::vector<uint32_t> Kinds(TExecuteLine& Q) {
  std::vector<uint32_t> K;
  Q.Rewind();
  while (!Q.AtEnd()) K.push_back(*Q.Next() & 0xFFFF);
  return K;
}

TEST(CommandQueue, RecordsHaveTheirLayout) {
  TExecuteLine Q;
  TGPStructure Form(nullptr, 0), Owner(nullptr, 0), Emitter(nullptr, 5);
  Q.PutSound(7, &Emitter, -3, 400, 9, 1, 0);
  Q.PutObjectSound(&Form, nullptr, 1, 2, 3, 0, 1);
  Q.PutShowModal(&Form, &Owner, 4);
  Q.PutHide(&Form);
  Q.PutFinishNations();
  Q.PutNextLevel();
  EXPECT_EQ(Q.EndPos, 6 + 6 + 4 + 2 + 1 + 1);
  const uint32_t* W = Q.Words();
  EXPECT_EQ(W[0], 8u);
  EXPECT_EQ(W[1], 0xFFFF0007u);
  EXPECT_EQ(ResolveHandle(W[2]), &Emitter);
  EXPECT_EQ(LowHalf(W[3]), -3);
  EXPECT_EQ(HighHalf(W[3]), 400);
  EXPECT_EQ(LowHalf(W[4]), 1);
  EXPECT_EQ(HighHalf(W[4]), 0);
  EXPECT_EQ(LowHalf(W[5]), 9);
  EXPECT_EQ(HighHalf(W[5]), 5);    // the emitter's class
  EXPECT_EQ(HighHalf(W[11]), -1);  // no emitter
  EXPECT_EQ(ResolveHandle(W[7]), &Form);
  EXPECT_EQ(W[8], 0u);  // no emitter
  EXPECT_EQ(W[12], 9u);
  EXPECT_EQ(ResolveHandle(W[14]), &Owner);
  EXPECT_EQ(W[15], 4u);
  EXPECT_EQ(Kinds(Q), (std::vector<uint32_t>{8, 8, 9, 10, 4, 6}));
}

// 40000 and -40000 lie outside -32768 to 32767. The end position stays 0, so a refused record
// leaves no partial words.
TEST(CommandQueue, SixteenBitValuesAreRangeChecked) {
  TExecuteLine Q;
  EXPECT_THROW(Q.PutSound(0, nullptr, 40000, 0, 0, 0, 0), plat::ERangeError);
  EXPECT_THROW(Q.PutSound(-40000, nullptr, 0, 0, 0, 0, 0), plat::ERangeError);
  EXPECT_EQ(Q.EndPos, 0);
}

TEST(CommandQueue, EightyFiveSoundsFitAndTheEightySixthIsRefused) {
  TExecuteLine Q;
  // 85 records of 6 words end at 510; one more would need 516 of the 512 words and is dropped
  // without an exception.
  for (int I = 0; I < 86; ++I) Q.PutSound(I, nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(Q.EndPos, 510);
  EXPECT_EQ(Q.Words()[504], 8u);
}

TEST(CommandQueue, AFullQueueStillTakesFinishAndNextLevel) {
  TExecuteLine Q;
  TGPStructure Form(nullptr, 0);
  // The two-word hides stop at 510, after 255 of them, which leaves one word each for finish and
  // next level.
  for (int I = 0; I < 300; ++I) Q.PutHide(&Form);
  Q.PutFinishNations();
  Q.PutNextLevel();
  Q.PutFinishNations();  // no room left at all
  EXPECT_EQ(Q.EndPos, 512);
  EXPECT_EQ(Q.Words()[510], 4u);
  EXPECT_EQ(Q.Words()[511], 6u);
}

TEST(CommandQueue, FilterBlocksItsKinds) {
  struct Case {
    uint16_t Filter;
    int32_t Expected;
  };
  TGPStructure Form(nullptr, 0);
  // Unfiltered, the records take 1 + 1 + 6 + 6 + 4 + 2 = 20 words, so the shortfall is the size of
  // what a filter drops: 0x100 leaves 18.
  for (const Case& C : {Case{0x4, 19}, Case{0x8, 19}, Case{0x20, 8}, Case{0x40, 14},
                        Case{0x80, 16}, Case{0x100, 18}, Case{0, 20}}) {
    TExecuteLine Q;
    Q.Filter = C.Filter;
    Q.PutFinishNations();
    Q.PutNextLevel();
    Q.PutSound(1, nullptr, 0, 0, 0, 0, 0);
    Q.PutObjectSound(&Form, nullptr, 0, 0, 0, 0, 0);
    Q.PutShow(&Form, nullptr, 0);
    Q.PutHide(&Form);
    EXPECT_EQ(Q.EndPos, C.Expected) << C.Filter;
  }
}

TEST(CommandQueue, RecordsQueuedWhileExecutingRunOnTheNextPass) {
  TExecuteLine Q;
  TGPStructure Form(nullptr, 0);
  Q.PutHide(&Form);
  ASSERT_TRUE(Q.BeginExecute());
  EXPECT_FALSE(Q.BeginExecute());
  Q.Rewind();
  std::vector<uint32_t> Ran;
  while (!Q.AtEnd()) {
    uint32_t* R = Q.Next();
    Ran.push_back(R[0]);
    Q.PutShow(&Form, nullptr, 3);  // from inside the hide command
  }
  // Clear drops the record just run; the show queued meanwhile is held apart until EndExecute
  // makes it current.
  Q.Clear();
  Q.EndExecute();
  EXPECT_EQ(Ran, std::vector<uint32_t>{10});
  EXPECT_FALSE(Q.Busy);
  EXPECT_EQ(Kinds(Q), std::vector<uint32_t>{11});
  EXPECT_EQ(Q.GetSecond()->EndPos, 0);
}

TEST(CommandQueue, ExecutedRecordsAreSkippedAndUnknownWordsEndTheReading) {
  TExecuteLine Q;
  Q.PutFinishNations();
  Q.PutNextLevel();
  Q.PutFinishNations();
  Q.Rewind();
  uint32_t* First = Q.Next();
  First[0] |= TExecuteLine::StatusExecuted << 16;
  EXPECT_EQ(Kinds(Q), (std::vector<uint32_t>{6, 4}));
  // A word that is no command ends the reading.
  const_cast<uint32_t*>(Q.Words())[1] = 77;
  EXPECT_TRUE(Kinds(Q).size() == 1);
}

}  // namespace
