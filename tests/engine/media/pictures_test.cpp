/*
 * Exercises a picture collection over an offscreen draw: finding items by name, renaming and
 * freeing them, remembering a lookup, cutting a picture into patterns and drawing one. The fixture
 * makes items through the collection, either only named or also filled from a BMP built in memory.
 * Tests delete items directly, and the collection must then drop them from its list and its
 * buckets. Pattern tests set the sizes first and call BuildPatterns before they read or draw
 * patterns.
 */
#include "engine/media/pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/media/directx_errors.h"
#include "engine/media/draw.h"
#include "support/bmp_writer.h"

namespace {

TEST(NameHash, RotatesAndMixesEachByte) {
  EXPECT_EQ(NameHash(""), 0);
  EXPECT_EQ(NameHash("a"), 0x61);
  EXPECT_EQ(NameHash("ab"), 0x42);
  // The lookup tests rely on this pair sharing a value and on the next pair differing: Find
  // ignores case, but only inside the bucket the hash selects.
  EXPECT_EQ(NameHash("brick"), NameHash("Brick"));
  EXPECT_NE(NameHash("ball"), NameHash("BALL"));
}

class PictureCollectionTest : public ::testing::Test {
protected:
  void SetUp() override { draw.InitOffscreen(64, 48); }

  TPictureCollectionItem* Named(const std::string& name) {
    TPictureCollectionItem* item = pictures.Add();
    item->SetName(name);
    return item;
  }
  // Red grows by 8 per column and green by 8 per row, so pixels can be told apart: (3, 2) gives 24
  // + 4096 = 0x1018, red 24 and green 16. From x = 32 on, the red part carries into green.
  TPictureCollectionItem* Loaded(const std::string& name, int w, int h) {
    TPictureCollectionItem* item = Named(name);
    testbmp::BmpLayout layout;
    layout.width = w;
    layout.height = h;
    const auto bytes = testbmp::Make(layout, [](int x, int y) { return static_cast<uint32_t>(x * 8 + y * 2048); });
    item->LoadFromMemory(bytes.data(), bytes.size());
    return item;
  }

  // Must stay declared before the collection, which holds a pointer to it: members are destroyed
  // in reverse order, so the pictures go first.
  TGPDraw draw;
  TDXImageList pictures{&draw};
};

TEST_F(PictureCollectionTest, FindIgnoresCaseWithinABucketOnly) {
  TPictureCollectionItem* lower = Named("brick");
  TPictureCollectionItem* upper = Named("Brick");  // same bucket, added later: found first
  EXPECT_EQ(pictures.Find("brick"), upper);
  // Compares two booleans, so the test holds for either hash result: the name is missed exactly
  // when its bucket differs.
  EXPECT_EQ(pictures.Find("BRICK") == nullptr, NameHash("BRICK") != NameHash("brick"));
  delete upper;
  EXPECT_EQ(pictures.Find("Brick"), lower);

  TPictureCollectionItem* ball = Named("ball");
  EXPECT_EQ(pictures.Find("ball"), ball);
  EXPECT_EQ(pictures.Find("BALL"), nullptr);  // another bucket
  EXPECT_EQ(pictures.Find("nothing"), nullptr);
}

TEST_F(PictureCollectionTest, RenamingMovesToTheEndOfTheListAndKeepsIndicesTrue) {
  TPictureCollectionItem* a = Named("a");
  TPictureCollectionItem* b = Named("b");
  TPictureCollectionItem* c = Named("c");
  // The order a, b, c becomes b, c, a. Freeing b below then shifts the rest down, c to 0 and the
  // renamed item to 1.
  a->SetName("z");
  ASSERT_EQ(pictures.Count(), 3);
  EXPECT_EQ(pictures.Item(0), b);
  EXPECT_EQ(pictures.Item(2), a);
  EXPECT_EQ(pictures.IndexOf("z"), 2);
  delete b;
  EXPECT_EQ(pictures.IndexOf("c"), 0);
  EXPECT_EQ(pictures.Item(pictures.IndexOf("z")), a);
  EXPECT_EQ(pictures.IndexOf("b"), -1);
  (void)c;
}

TEST_F(PictureCollectionTest, AnUnnamedItemLeavesTheBucketsAlone) {
  Named("x");
  const auto before = pictures.Buckets;
  TPictureCollectionItem* loose = pictures.Add();
  // -1 marks an item in no bucket; freeing it must not unlink anything from a chain.
  EXPECT_EQ(loose->BucketIndex, -1);
  delete loose;
  EXPECT_EQ(pictures.Buckets, before);
  EXPECT_EQ(pictures.Count(), 1);
}

TEST_F(PictureCollectionTest, ClearFreesLongChainsAndUnnamedItems) {
  // Names of one bucket build one chain; each freed item unlinks itself while Clear walks.
  for (const char* n : {"brick", "Brick", "bRick"}) Named(n);
  pictures.Add();
  Loaded("pic", 4, 4);
  // Counted after loading, so the expected drop is exactly one: only "pic" was given an image.
  const size_t surfacesBefore = draw.Surfaces().size();
  pictures.Clear();
  EXPECT_EQ(pictures.Count(), 0);
  EXPECT_EQ(pictures.Find("brick"), nullptr);
  EXPECT_EQ(draw.Surfaces().size(), surfacesBefore - 1);
}

// A remembered lookup must never hand out a picture the collection would no longer find
// under that name: a freed one would be drawn from freed memory, a replaced one would show
// the old image.
TEST_F(PictureCollectionTest, ARememberedLookupAnswersOnlyWhileNothingChanged) {
  // Both hold 0, so only their addresses tell them apart: the cache must compare the pointer and
  // not the value behind it.
  const int description = 0, other = 0;
  TPictureCollectionItem* brick = Named("brick");
  TPictureLookupCache cache;
  EXPECT_EQ(cache.Get(&pictures, &description, "brick"), nullptr);  // nothing remembered
  cache.Remember(&pictures, &description, brick);
  EXPECT_EQ(cache.Get(&pictures, &description, "brick"), brick);
  EXPECT_EQ(cache.Get(&pictures, &other, "brick"), nullptr);       // another description
  EXPECT_EQ(cache.Get(&pictures, &description, "ball"), nullptr);  // the description renamed
  TDXImageList others{&draw};
  EXPECT_EQ(cache.Get(&others, &description, "brick"), nullptr);   // another collection

  struct TChange {
    const char* What;
    std::function<void()> Do;
  };
  // The lambdas capture by reference and so act on the item of the current round, not on the one
  // that existed when the table was built.
  const std::vector<TChange> changes = {
      {"a picture added", [&] { Named("Brick"); }},  // found first from now on
      {"the picture renamed", [&] { brick->SetName("wall"); }},
      {"the picture freed", [&] { delete brick; brick = nullptr; }},
      {"the collection cleared", [&] { pictures.Clear(); brick = nullptr; }},
  };
  for (const TChange& change : changes) {
    brick = Named("brick");
    cache.Remember(&pictures, &description, brick);
    // Proves that the cache answers before the change, so the null afterwards can only come from
    // the change itself.
    ASSERT_EQ(cache.Get(&pictures, &description, "brick"), brick) << change.What;
    change.Do();
    EXPECT_EQ(cache.Get(&pictures, &description, "brick"), nullptr) << change.What;
  }
}

TEST_F(PictureCollectionTest, PatternsCoverTheGridRowByRow) {
  TPictureCollectionItem* item = Loaded("sheet", 100, 40);
  item->PatternWidth = 32;
  item->PatternHeight = 20;
  item->BuildPatterns();
  // 100 / 32 gives 3 whole columns and 40 / 20 gives 2 rows. Index 4 is row 1, column 1, hence the
  // rectangle starting at (32, 20).
  ASSERT_EQ(item->GetPatternCount(), 6);
  EXPECT_EQ(item->PatternsAcross, 3);
  EXPECT_EQ(item->PatternsDown, 2);
  EXPECT_EQ(item->Patterns[4].Rect, Rect(32, 20, 64, 40));
  EXPECT_EQ(item->Patterns[2].Rect, Rect(64, 0, 96, 20));  // the last 4 columns are never used

  TPictureCollectionItem* whole = Loaded("whole", 30, 10);
  // With no pattern size set, the whole picture becomes the single pattern and its size is written
  // back to the item.
  whole->BuildPatterns();
  ASSERT_EQ(whole->GetPatternCount(), 1);
  EXPECT_EQ(whole->PatternWidth, 30);
  EXPECT_EQ(whole->PatternHeight, 10);
}

TEST_F(PictureCollectionTest, PatternGridsThatCannotBeBuiltRaise) {
  // A pattern wider than the picture, one taller than it, and a negative width.
  struct Case {
    int w, h, pw, ph;
  } cases[] = {{20, 20, 32, 10}, {20, 20, 10, 32}, {20, 20, -5, 5}};
  for (const Case& c : cases) {
    TPictureCollectionItem* item = Loaded("small", c.w, c.h);
    item->PatternWidth = c.pw;
    item->PatternHeight = c.ph;
    try {
      item->BuildPatterns();
      ADD_FAILURE() << c.pw << "x" << c.ph;
    } catch (const EPictureCollectionItemError& e) {
      EXPECT_STREQ(e.what(), "small cannot be made");
    }
    delete item;
  }
  // Has a name but no image, so there is nothing to cut.
  TPictureCollectionItem* empty = Named("empty");
  EXPECT_THROW(empty->BuildPatterns(), EPictureCollectionItemError);
}

TEST_F(PictureCollectionTest, DrawByPatternIndexWithTheColourKey) {
  TPictureCollectionItem* item = Loaded("sprite", 8, 4);
  item->PatternWidth = 4;
  item->PatternHeight = 4;
  item->Transparent = true;
  item->TransparentColor = 0;  // black: the picture is black at every x divisible by 32
  item->BuildPatterns();
  TDirectDrawSurface* back = draw.Back.get();
  back->Fill(0x1234);
  item->Draw(back, 10, 10, 1);
  const plat::Surface& src = *item->Surface->GetISurface();
  const plat::Surface& dst = *back->GetISurface();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Pattern 1 is the right half of the 8-pixel sheet, so its source columns start at 4. A
      // source pixel equal to the key leaves the background value.
      const uint16_t s = src.Pixel(4 + x, y);
      EXPECT_EQ(dst.Pixel(10 + x, 10 + y), s == 0 ? 0x1234 : s);
    }
  back->Fill(0x1234);
  // Two patterns exist, so 2 is the first index past the end. Indices out of range draw nothing
  // and do not raise.
  for (int index : {-1, 2, 100}) item->Draw(back, 0, 0, index);
  for (int y = 0; y < dst.Height(); ++y)
    for (int x = 0; x < dst.Width(); ++x) ASSERT_EQ(dst.Pixel(x, y), 0x1234);
}

}  // namespace
