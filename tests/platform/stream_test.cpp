#include "platform/stream.h"

#include <gtest/gtest.h>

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
