/*
 * Tests font matching, text measuring and text drawing by rendering onto small surfaces and
 * inspecting the pixels. Text is usually drawn in white on a Canvas, and Ink then finds the box
 * around everything that changed, so positions are compared within a few pixels and no stored
 * images are needed. Layout is checked without drawing through DT_CALCRECT, where the returned
 * height is a multiple of the font's line height. DrawText can change the rectangle it is given,
 * so tests set it again before reusing it.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

constexpr uint16_t kBg = 0x0000;

// Right and bottom are exclusive: a single pixel at (5, 7) gives 5, 7, 6, 8. The starting values
// are inverted so that the first inked pixel replaces all four, and a negative right means that no
// ink was found.
struct Box {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

// Scans the whole surface and counts every pixel that differs from kBg as ink. It relies on a new
// surface being all kBg; anything drawn in that colour goes unseen.
Box Ink(const plat::Surface& s) {
  Box b;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.Pixel(x, y) != kBg) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

// A negative height asks for the character size, as in Windows, so the line height of -16 comes
// out somewhat above 16.
plat::FontHandle Arial(int height = -16) { return plat::CreateFont(plat::FontKey{"Arial", height}); }

// The surface must be declared before the device context: members are built in declaration order,
// and dc is constructed from surface.
struct Canvas {
  plat::Surface surface;
  plat::DeviceContext dc;
  Canvas(int w, int h, bool aa = false) : surface(w, h), dc(surface, aa) {
    dc.SelectFont(Arial());
    dc.SetTextColor(0xFFFFFF);
    dc.SetBkMode(plat::BkMode::Transparent);
  }
};

TEST(Fonts, EqualKeysShareOneFontAndArialIsLiberationSans) {
  EXPECT_EQ(Arial(), Arial());
  EXPECT_NE(Arial(-16), Arial(-20));
  EXPECT_NE(plat::MatchFontFile("Arial", false, false).find("LiberationSans"), std::string::npos);
  EXPECT_NE(plat::MatchFontFile("TIMES NEW ROMAN", true, false).find("LiberationSerif-Bold"), std::string::npos);
  EXPECT_GT(plat::FontLineHeight(Arial(-16)), 16);
  EXPECT_LT(plat::FontLineHeight(Arial(-16)), 22);
  // A positive height is the whole cell.
  EXPECT_NEAR(plat::FontLineHeight(Arial(30)), 30, 1);
}

TEST(Fonts, AddFontFileTakesFontsOnly) {
  const std::string file = plat::MatchFontFile("Liberation Mono", false, false);
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(plat::AddFontFile(file));
  const auto junk = std::filesystem::temp_directory_path() / "zv_not_a_font.ttf";
  std::ofstream(junk) << "not a font";
  EXPECT_FALSE(plat::AddFontFile(junk.string()));
  std::filesystem::remove(junk);
}

TEST(DrawText, HorizontalAlignment) {
  struct Case {
    uint32_t flag;
    int expectLeft;  // -1: centred
  } cases[] = {{plat::DT_LEFT, 10}, {plat::DT_CENTER, -1}, {plat::DT_RIGHT, 210}};
  const int w = plat::TextExtent(Arial(), "Hi").X;
  for (const Case& c : cases) {
    Canvas canvas(220, 40);
    TRect r = Rect(10, 0, 210, 40);
    plat::DrawText(canvas.dc, "Hi", r, c.flag);
    const Box b = Ink(canvas.surface);
    ASSERT_FALSE(b.Empty());
    // Measures the edge that the flag pins down: left edge, right edge, or the midpoint for
    // centring. The rectangle runs from 10 to 210, so its middle is 110.
    const int at = c.flag == plat::DT_LEFT ? b.left : c.flag == plat::DT_RIGHT ? b.right : (b.left + b.right) / 2;
    EXPECT_NEAR(at, c.flag == plat::DT_CENTER ? 110 : c.expectLeft, 3) << c.flag;
    EXPECT_LE(b.right - b.left, w + 1);
  }
}

TEST(DrawText, WordBreakLineBreaksAndCalcRect) {
  Canvas canvas(100, 200);
  const int line = plat::FontLineHeight(Arial());
  const std::string text = "one two three four five six";
  TRect r = Rect(0, 0, 80, 200);
  // Without DT_WORDBREAK the text stays on one line, even though the next check shows that it
  // needs at least three at this width.
  EXPECT_EQ(plat::DrawText(canvas.dc, text, r, plat::DT_CALCRECT), line);
  r = Rect(0, 0, 80, 200);
  const int wrapped = plat::DrawText(canvas.dc, text, r, plat::DT_CALCRECT | plat::DT_WORDBREAK);
  EXPECT_GE(wrapped, 3 * line);
  EXPECT_LE(r.Right, 80);
  r = Rect(0, 0, 80, 200);
  // CR LF counts as one break, so the three breaks make four lines and not five.
  EXPECT_EQ(plat::DrawText(canvas.dc, "a\r\nb\nc\rd", r, plat::DT_CALCRECT), 4 * line);
  r = Rect(0, 0, 80, 200);
  EXPECT_EQ(plat::DrawText(canvas.dc, "a\r\nb", r, plat::DT_CALCRECT | plat::DT_SINGLELINE), line);
  // A word wider than the line stays whole on its own line.
  r = Rect(0, 0, 20, 200);
  EXPECT_EQ(plat::DrawText(canvas.dc, "extraordinarily", r, plat::DT_CALCRECT | plat::DT_WORDBREAK), line);
}

TEST(DrawText, TabsExpandToEightAverageWidths) {
  Canvas a(300, 30), b(300, 30);
  TRect r = Rect(0, 0, 300, 30);
  plat::DrawText(a.dc, "\tX", r, plat::DT_EXPANDTABS);
  const Box expanded = Ink(a.surface);
  // The average width is taken over the 52 upper and lower case Latin letters, and the first tab
  // stop lies eight of these from the left.
  const int average = plat::TextExtent(Arial(), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ").X / 52;
  EXPECT_NEAR(expanded.left, 8 * average, 3);
  r = Rect(0, 0, 300, 30);
  plat::DrawText(b.dc, "\tX", r, 0);
  EXPECT_LT(Ink(b.surface).left, expanded.left);
}

TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
  Canvas canvas(200, 100);
  TRect r = Rect(20, 20, 60, 30);
  plat::DrawText(canvas.dc, "A long line of WWWWW text", r, plat::DT_LEFT);
  const Box b = Ink(canvas.surface);
  ASSERT_FALSE(b.Empty());
  EXPECT_GE(b.left, 20);
  EXPECT_GE(b.top, 20);
  EXPECT_LE(b.right, 60);
  EXPECT_LE(b.bottom, 30);
  // A second canvas, so that ink from the clipped drawing cannot affect the measurement.
  Canvas free(200, 100);
  r = Rect(20, 20, 60, 30);
  plat::DrawText(free.dc, "A long line of WWWWW text", r, plat::DT_NOCLIP);
  EXPECT_GT(Ink(free.surface).right, 60);
}

TEST(DrawText, HardEdgesWithoutAntialiasing) {
  for (bool aa : {false, true}) {
    Canvas canvas(120, 40, aa);
    TRect r = Rect(0, 0, 120, 40);
    plat::DrawText(canvas.dc, "Rounded ogs", r, 0);
    std::set<uint16_t> colours;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) colours.insert(canvas.surface.Pixel(x, y));
    if (aa) {
      EXPECT_GT(colours.size(), 2u);
    } else {
      // Hard edges leave only the background and pure white; a single blended edge pixel would add
      // a third colour.
      EXPECT_EQ(colours, (std::set<uint16_t>{kBg, 0xFFFF}));
    }
  }
}

TEST(DrawText, Windows1251TextIsDrawn) {
  Canvas canvas(200, 40);
  const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in Windows-1251
  TRect r = Rect(0, 0, 200, 40);
  plat::DrawText(canvas.dc, privet, r, 0);
  const Box b = Ink(canvas.surface);
  ASSERT_FALSE(b.Empty());
  EXPECT_GT(plat::TextExtent(Arial(), privet).X, 30);
}

TEST(DrawText, PrefixesUnderlineUnlessNoPrefix) {
  Canvas canvas(200, 40);
  TRect r = Rect(0, 0, 200, 40);
  plat::DrawText(canvas.dc, "a&&b", r, plat::DT_CALCRECT);
  // A doubled ampersand is measured as one literal "&"; with DT_NOPREFIX both are kept.
  EXPECT_EQ(r.Right, plat::TextExtent(Arial(), "a&b").X);
  r = Rect(0, 0, 200, 40);
  plat::DrawText(canvas.dc, "a&&b", r, plat::DT_CALCRECT | plat::DT_NOPREFIX);
  EXPECT_EQ(r.Right, plat::TextExtent(Arial(), "a&&b").X);
  r = Rect(0, 0, 200, 40);
  plat::DrawText(canvas.dc, "&File", r, 0);
  // One full row of ink under the F at the baseline + 1.
  const int uy = plat::FontAscent(Arial()) + 1;
  int ink = 0;
  // The letter F ends at the baseline, so ink in the row below it is the underline. Four of the
  // five pixels are enough, which tolerates a slightly shifted end.
  for (int x = 0; x < 5; ++x) ink += canvas.surface.Pixel(x + 1, uy) != kBg;
  EXPECT_GE(ink, 4);
}

TEST(DrawText, OpaqueBackgroundFillsBehindTheText) {
  Canvas canvas(100, 40);
  canvas.dc.SetBkMode(plat::BkMode::Opaque);
  canvas.dc.SetBkColor(0x0000FF);
  TRect r = Rect(0, 0, 100, 40);
  plat::DrawText(canvas.dc, "ab", r, 0);
  // Colours are given with red in the lowest byte, so 0x0000FF is pure red, which is 0xF800 in a
  // 5-6-5 pixel. The next check shows that the fill covers the text's own area and not the whole
  // rectangle.
  EXPECT_EQ(canvas.surface.Pixel(1, 1), 0xF800);
  EXPECT_EQ(canvas.surface.Pixel(90, 30), kBg);
  EXPECT_FALSE(plat::TextOut(canvas.dc, 0, 0, ""));
}

TEST(TextOut, RotatedTextRunsUpwards) {
  plat::Surface s(100, 100);
  plat::DeviceContext dc(s, false);
  plat::FontKey key{"Arial", -16};
  // Escapement is in tenths of a degree, counter-clockwise: 900 is a quarter turn, so the text
  // climbs from y = 90 and its ink is taller than it is wide.
  key.escapement = 900;
  dc.SelectFont(plat::CreateFont(key));
  dc.SetTextColor(0xFFFFFF);
  dc.SetBkMode(plat::BkMode::Transparent);
  plat::TextOut(dc, 50, 90, "Upwards");
  const Box b = Ink(s);
  ASSERT_FALSE(b.Empty());
  EXPECT_GT(b.bottom - b.top, b.right - b.left);
  EXPECT_LE(b.bottom, 91);
}

}  // namespace

namespace {

TEST(DrawText, VerticalCentringAppliesToSingleLinesOnly) {
  Canvas multi(200, 100), single(200, 100);
  TRect r = Rect(0, 0, 200, 100);
  plat::DrawText(multi.dc, "Edit", r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_WORDBREAK | plat::DT_NOPREFIX);
  EXPECT_LT(Ink(multi.surface).top, 10);  // as Windows: ignored without DT_SINGLELINE
  r = Rect(0, 0, 200, 100);
  plat::DrawText(single.dc, "Edit", r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
  const Box b = Ink(single.surface);
  // The tolerance is needed because the letters' ink does not sit exactly in the middle of the
  // line's height.
  EXPECT_NEAR((b.top + b.bottom) / 2, 50, 6);
}

}  // namespace
