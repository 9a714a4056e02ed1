#include "platform/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/files.h"
#include "platform/support/temp_dir.h"

namespace {

TEST(TFileStream, CreateWriteSeekReadAndShortReadRaises) {
  zvtest::TempDir dir;
  const std::string path = dir / "A.GPR";
  {
    plat::TFileStream s(path, plat::fmCreate);
    s.WriteBuffer("0123456789", 10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Position(), 10);
  }
  plat::TFileStream s(dir / "a.gpr", plat::fmOpenReadWrite | plat::fmShareExclusive);  // case-insensitive
  s.SetPosition(4);
  s.WriteBuffer("ab", 2);  // overwrite in place
  EXPECT_EQ(s.Seek(-3, plat::soFromEnd), 7);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  s.SetPosition(8);
  EXPECT_THROW(s.ReadBuffer(buf, 3), plat::EReadError);
  EXPECT_EQ(plat::ReadFile(path), "0123ab6789");
}

// Reads are buffered: whatever mix of reads, seeks, writes and truncations a reader makes,
// the file stream must give the bytes a memory stream (the model) gives, never bytes read
// ahead before a write changed them.
TEST(TFileStream, BufferedReadsAgreeWithTheFileThroughWritesAndSeeks) {
  zvtest::TempDir dir;
  const std::string path = dir / "mix.bin";
  std::string start(200000, '\0');
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<char>(i * 7 + i / 251);
  plat::WriteFile(path, start);
  plat::TFileStream file(path, plat::fmOpenReadWrite);
  plat::TMemoryStream model(start);
  std::mt19937 rng(21);
  std::vector<char> a(150000), b(150000);
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    const int64_t size = model.Size();
    if (op < 5) {
      // Mostly small reads (record fields), now and then one larger than the buffer.
      const int64_t n = rng() % 20 == 0 ? 70000 + rng() % 70000 : 1 + rng() % 16;
      const int64_t got = file.Read(a.data(), n);
      ASSERT_EQ(got, model.Read(b.data(), n)) << "step " << step;
      ASSERT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(got)), 0) << "step " << step;
    } else if (op < 8) {
      const int origin = static_cast<int>(rng() % 3);
      const int64_t offset = origin == plat::soFromEnd ? -static_cast<int64_t>(rng() % (size + 1))
                                                       : static_cast<int64_t>(rng() % (size + 10)) -
                                                             (origin == plat::soFromCurrent ? model.Position() : 0);
      ASSERT_EQ(file.Seek(offset, origin), model.Seek(offset, origin)) << "step " << step;
    } else if (op < 10 && rng() % 8 != 0) {
      const int64_t n = 1 + rng() % 300;
      for (int64_t i = 0; i < n; ++i) a[static_cast<size_t>(i)] = static_cast<char>(rng());
      ASSERT_EQ(file.Write(a.data(), n), model.Write(a.data(), n)) << "step " << step;
    } else {
      const int64_t to = static_cast<int64_t>(rng() % (size + 1));
      file.SetSize(to);
      model.SetSize(to);
    }
    ASSERT_EQ(file.Position(), model.Position()) << "step " << step;
  }
  EXPECT_EQ(file.Size(), model.Size());
  EXPECT_EQ(file.Seek(-1, plat::soFromBeginning), -1);  // refused; the position stays
  EXPECT_EQ(file.Position(), model.Position());
  EXPECT_EQ(plat::ReadFile(path), model.Data());
}

// A reader remembers what it read ahead and the file's size; another stream of the process,
// or a whole-file write, that changes the file since must show at the reader's next read.
TEST(TFileStream, ReaderSeesWhatOtherWritersChangedSinceItsLastRead) {
  zvtest::TempDir dir;
  const std::string path = dir / "shared.bin";
  plat::WriteFile(path, "abcdef");
  plat::TFileStream reader(path, plat::fmOpenRead | plat::fmShareDenyNone);
  char buf[16] = {};
  ASSERT_EQ(reader.Read(buf, 2), 2);
  EXPECT_EQ(reader.Size(), 6);
  {
    plat::TFileStream writer(path, plat::fmOpenReadWrite);
    writer.SetPosition(2);
    writer.WriteBuffer("XYZ0123", 7);  // over the read-ahead bytes and beyond the old end
  }
  EXPECT_EQ(reader.Size(), 9);
  ASSERT_EQ(reader.Read(buf, 16), 7);
  EXPECT_EQ(std::string(buf, 7), "XYZ0123");
  plat::WriteFile(path, "short");
  EXPECT_EQ(reader.Size(), 5);
  reader.SetPosition(0);
  ASSERT_EQ(reader.Read(buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), "short");
}

TEST(TFileStream, OpenFailuresRaiseTheirClasses) {
  zvtest::TempDir dir;
  EXPECT_THROW(plat::TFileStream(dir / "missing", plat::fmOpenRead | plat::fmShareDenyNone), plat::EFOpenError);
  EXPECT_THROW(plat::TFileStream(dir / "no/dir/x", plat::fmCreate), plat::EFCreateError);
  try {
    plat::TFileStream(dir / "missing", plat::fmOpenRead);
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.ClassName(), "EFOpenError");
    EXPECT_NE(e.Message().find("Cannot open file"), std::string::npos);
  }
}

TEST(TMemoryStream, GrowsOnWriteAndCopies) {
  plat::TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.SetPosition(5);
  m.WriteBuffer("z", 1);
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(m.Data(), std::string("abc\0\0z", 6));
  plat::TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(m, 0), 6);
  EXPECT_EQ(copy.Data(), m.Data());
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  char c;
  EXPECT_EQ(m.Read(&c, 1), 0);
  EXPECT_THROW(m.ReadBuffer(&c, 1), plat::EReadError);
  EXPECT_EQ(m.Seek(-1, plat::soFromBeginning), -1);
}

}  // namespace
