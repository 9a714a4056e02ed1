/*
 * Builds small WAVE files in memory with the Riff, Chunk, Fmt and Pcm helpers and checks how they
 * are opened, read and closed. OpenWave walks the chunks from the stream's current position and
 * fills a TWaveRecord with the format, the place and size of the data and an error code. ReadWave
 * is given only that record, so the open must succeed before data can be read. After CloseWave the
 * record has no stream and reads fail.
 */
#include "engine/media/wave.h"

#include <gtest/gtest.h>

#include "engine/media/support/wave_file.h"

namespace {

using namespace testwave;

// Clears bytes 8 to 11 of the format body, the average byte rate behind the tag (2 bytes), channel
// count (2) and sample rate (4). The other fields stay good, so a refusal can come from this one
// alone.
std::string ZeroByteRate() {
  std::string f = Fmt(1, 1, 22050, 16);
  f.replace(8, 4, 4, '\0');
  return f;
}

// One row of the table test. The data size is checked for refused files too: ADPCM fails with
// weAdpcm but still reports its 100 data bytes.
struct OpenCase {
  const char* name;
  std::string bytes;
  bool ok;
  uint8_t error;
  int32_t dataSize;
};

// Chunk layouts a file may have, good and bad; each refused one names its error code.
TEST(OpenWave, ReadsValidLayoutsAndRefusesBrokenOnes) {
  const std::string pcm16 = Chunk("fmt ", Fmt(1, 1, 22050, 16));
  const std::string data100 = Chunk("data", std::string(100, 'x'));
  const OpenCase cases[] = {
      {"16-byte format", Riff(pcm16 + data100), true, weNone, 100},
      {"longer format read in part", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16, 26)) + data100), true,
       weNone, 100},
      {"LIST before data", Riff(pcm16 + Chunk("LIST", "INFOsome text") + data100), true, weNone,
       100},
      {"odd chunk with its pad byte", Riff(pcm16 + Chunk("junk", "abc") + data100), true, weNone,
       100},
      {"8-bit stereo", Riff(Chunk("fmt ", Fmt(1, 2, 11025, 8)) + data100), true, weNone, 100},
      {"no data chunk", Riff(pcm16), true, weNone, 0},
      {"ADPCM",
       Riff(Chunk("fmt ", Fmt(2, 1, 22050, 4, 20)) + Chunk("fact", "\x10\0\0\0") + data100), false,
       weAdpcm, 100},
      {"float samples", Riff(Chunk("fmt ", Fmt(3, 1, 22050, 32)) + data100), false, weBadFormat,
       100},
      {"no format chunk", Riff(data100), false, weNone, 100},
      {"zero sample rate", Riff(Chunk("fmt ", Fmt(1, 1, 0, 16)) + data100), false, weBadFormat,
       100},
      {"format chunk too short", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16, 12)) + data100), false,
       weBadFormat, 100},
      {"byte rate below sample rate", Riff(Chunk("fmt ", ZeroByteRate()) + data100), false,
       weBadFormat, 100},
      {"not RIFF", "RIFX" + Riff(pcm16).substr(4), false, weNotRiff, 0},
      {"not WAVE", "RIFF\x10\0\0\0AVI " + pcm16, false, weNotWave, 0},
      {"header cut short", "RIF", false, weNotRiff, 0},
      {"empty", "", false, weNoStream, 0},
  };
  for (const OpenCase& c : cases) {
    plat::TMemoryStream s(c.bytes);
    TWaveRecord w;
    EXPECT_EQ(OpenWave(&s, w), c.ok) << c.name;
    EXPECT_EQ(w.ErrorCode, c.error) << c.name;
    EXPECT_EQ(w.DataSize, c.dataSize) << c.name;
  }
}

TEST(OpenWave, CountsSampleFramesAndPointsAtTheData) {
  plat::TMemoryStream s(Riff(Chunk("fmt ", Fmt(1, 2, 22050, 16)) + Chunk("LIST", "abcde") +
                             Chunk("data", std::string(400, 'x'))));
  TWaveRecord w;
  ASSERT_TRUE(OpenWave(&s, w));
  // A frame holds one 16-bit sample for both channels, 2 * 2 = 4 bytes, so 400 data bytes give 100
  // frames.
  EXPECT_EQ(w.Samples, 100);
  EXPECT_EQ(w.Format.nChannels, 2);
  EXPECT_EQ(w.Format.nBlockAlign, 4);
  // 12 RIFF header + 24 fmt + 8 + 5 + 1 pad LIST + 8 data header.
  EXPECT_EQ(w.DataStart, 58);
  EXPECT_EQ(s.Position(), 58);
}

// An archive hands over its own stream positioned at the entry.
TEST(OpenWave, StartsWhereTheStreamStands) {
  const std::string wav = Pcm(64);
  plat::TMemoryStream s(std::string(300, '\xEE') + wav + "trailing entry");
  s.SetPosition(300);
  TWaveRecord w;
  ASSERT_TRUE(OpenWave(&s, w));
  // DataStart counts from the start of the stream, not of the entry; 44 = 12 RIFF header + 24 fmt
  // + 8 data header.
  EXPECT_EQ(w.DataStart, 300 + 44);
  EXPECT_EQ(w.DataSize, 64);
  char buf[100];
  // 78 bytes are left in the stream, but the data chunk has 64, so the read ends before the
  // trailing entry.
  EXPECT_EQ(ReadWave(w, 100, buf), 64);
}

TEST(OpenWave, SearchStopsAtAChunkEndingAtByte2048) {
  // 12 header + 24 fmt + 8 LIST header: a LIST body of 2004 ends exactly at 2048.
  plat::TMemoryStream s(Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16)) +
                             Chunk("LIST", std::string(2004, 'l')) +
                             Chunk("data", std::string(10, 'x'))));
  TWaveRecord w;
  // The data chunk behind byte 2048 is not seen, and the open succeeds with size 0, just as for a
  // file without one.
  EXPECT_TRUE(OpenWave(&s, w));
  EXPECT_EQ(w.DataSize, 0);
}

TEST(ReadWave, ReadsNoFurtherThanTheDataChunk) {
  plat::TMemoryStream s(Riff(Chunk("fmt ", Fmt(1, 1, 22050, 8)) + Chunk("data", "0123456789") +
                             Chunk("LIST", "after")));
  TWaveRecord w;
  ASSERT_TRUE(OpenWave(&s, w));
  char buf[32] = {};
  EXPECT_EQ(ReadWave(w, 4, buf), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // Of the 10 data bytes 6 are left. The end of the data gives 0, while a closed record gives -1.
  EXPECT_EQ(ReadWave(w, 32, buf), 6);
  EXPECT_EQ(ReadWave(w, 32, buf), 0);
  CloseWave(w);
  EXPECT_EQ(ReadWave(w, 4, buf), -1);
  EXPECT_EQ(w.ErrorCode, weNoStream);
}

TEST(OpenWave, NoStreamIsErrorOne) {
  TWaveRecord w;
  EXPECT_FALSE(OpenWave(nullptr, w));
  EXPECT_EQ(w.ErrorCode, weNoStream);
}

}  // namespace
