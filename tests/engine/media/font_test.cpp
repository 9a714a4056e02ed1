/*
 * Checks that fonts with equal names and sizes share one cached handle, and that a size change
 * selects another without dropping the first. FontCacheCount belongs to no single font, so a count
 * is compared with an earlier one and not with a fixed number.
 */
#include "engine/media/font.h"

#include <gtest/gtest.h>

namespace {

TEST(GPFont, DefaultsAndNameRules) {
  TGPFont f;
  EXPECT_EQ(f.GetSize(), 14);
  EXPECT_EQ(f.Copies, 1);
  EXPECT_EQ(f.ColorFront, 0x00FF00u);
  EXPECT_EQ(f.ColorBackground, 0xFF0000u);
  f.SetName("Times New Roman with a name that is far too long");
  EXPECT_EQ(f.GetName(), "TIMES NEW ROMAN WITH A NAME THAT");
  EXPECT_EQ(f.GetName().size(), 32u);
}

TEST(GPFont, EqualKeysShareOneHandleWhateverTheRotation) {
  TGPFont a, b;
  // SetName turns letters to upper case, so both names become ARIAL and give equal keys.
  a.SetName("Arial");
  b.SetName("arial");
  a.Rotated = 0;
  b.Rotated = 90;
  const auto h = a.GetHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(b.GetHandle(), h);
}

TEST(GPFont, SizeChangeForgetsTheHandleAndSizeBackFindsTheOldOne) {
  TGPFont f;
  f.SetName("Arial");
  f.SetSize(20);
  const auto h20 = f.GetHandle();
  const int count = FontCacheCount();
  f.SetSize(22);
  const auto h22 = f.GetHandle();
  EXPECT_NE(h22, h20);
  EXPECT_EQ(FontCacheCount(), count + 1);
  f.SetSize(20);
  EXPECT_EQ(f.GetHandle(), h20);
  EXPECT_EQ(FontCacheCount(), count + 1);
  // Plain fields are not part of the key.
  f.Copies = 3;
  f.ColorFront = 0x123456;
  EXPECT_EQ(f.GetHandle(), h20);
}

TEST(GPFont, BoldAndPointSizesGiveRealPixelHeights) {
  TGPFont f;
  f.SetName("Arial");
  // A point is 1/72 inch, so 12 points at 96 dpi come to 12 * 96 / 72 = 16 pixels.
  f.SetSize(12);
  f.SetStyle(fsBold);
  plat::Surface s(4, 4);
  plat::DeviceContext dc(s, true);
  f.DC = &dc;
  const auto h = f.GetHandle();
  // 12 points at 96 dpi is a 16-pixel character height; the line is a little taller.
  EXPECT_GE(plat::FontLineHeight(h), 16);
  EXPECT_LE(plat::FontLineHeight(h), 22);
}

}  // namespace
