/*
 * Checks the caches that turn class numbers into slides, effects, interface elements, cursors and
 * class descriptions. A number is looked up in the class lists to get a name, the name selects an
 * entry in the archive or a loose file, and the loaded description stays in its cache for later
 * requests. The class lists must therefore be loaded first. The slide, effect, interface and
 * cursor caches are shared by the whole program, which is why the fixture empties them around each
 * test.
 */
#include "engine/resources/slides.h"

#include <gtest/gtest.h>

#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/general_object.h"
#include "platform/files.h"
#include "resources_test_support.h"

namespace {

// Writes the copies back to back in one block, as a unit class needs six slides in a single entry.
std::string Component(const TPublished& description, int copies = 1) {
  plat::TMemoryStream s;
  for (int i = 0; i < copies; ++i) WriteComponent(s, description, "D" + std::to_string(i));
  return s.Data();
}

// Numbers count from 1 within each list: "Paddle" is unit 1, "Broken" 2 and "Five" 3, while "Wall"
// is map element 1.
void SetLists() {
  plat::TMemoryStream s;
  WriteClassLists(
      s, {{"Paddle", "Broken", "Five"}, {"Wall", "Bad"}, {"Arrow", "Hand"}, {"Boom"}, {"Button"}});
  // Writing leaves the position at the end, so without the rewind the loader would find nothing to
  // read.
  s.SetPosition(0);
  ASSERT_EQ(LoadClassLists({}, &s), 0);
}

// A class archive with every kind of description; "Broken" unit has only five slides, the
// "Bad" map element is garbage, and "Boom" declares an IDName different from its number.
std::unique_ptr<TGPResource> ClassArchive() {
  TOneSlide slide;
  slide.IDSlide = "Paddle";
  TOneEffects effect;
  // The number asked for will be 1, so 99 shows whether the cache wrongly goes by the
  // description's own number.
  effect.IDName = 99;
  TOneInterface element;
  element.Left = 5;
  TGPGeneralObject general;
  general.Toughness = 3;
  general.IDWeapon = "3\n5";
  TOneCursor cursor;
  cursor.OffsetX = 4;
  TGPResourceBuilder b;
  b.AddEntry("Classes_Unit", "Paddle", Component(slide, 6));
  b.AddEntry("Classes_Unit", "Broken", Component(slide, 5));  // followed by a good slide
  b.AddEntry("Classes_MapElement", "Wall", Component(slide));
  b.AddEntry("Classes_MapElement", "Bad", "\x05junk");
  b.AddEntry("Classes_Effects", "Boom", Component(effect));
  b.AddEntry("Classes_Interface", "Button", Component(element));
  b.AddEntry("GeneralObject_Unit", "Paddle", Component(general));
  b.AddEntry("Cursors", "Arrow", Component(cursor));
  return OpenInMemory(b.WriteToBytes());
}

class SlideCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLists();
    ClearAnimationLists();
    // Cursors need their own call because ClearAnimationLists leaves them in place.
    AnimateCursors().Clear();
    archive = ClassArchive();
  }
  void TearDown() override {
    ClearAnimationLists();
    AnimateCursors().Clear();
  }
  std::unique_ptr<TGPResource> archive;
};

TEST_F(SlideCaches, UnitClassesLoadSixSlidesOnce) {
  TStructureSlide* set = AnimateObjects().GetSlides(archive.get(), 1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Loaded, 1);
  ASSERT_EQ(set->Slides.Count(), 6);
  EXPECT_EQ(set->Slides.GetSlide(5).IDSlide, "Paddle");
  EXPECT_THROW(set->Slides.GetSlide(6), EListError);
  EXPECT_EQ(AnimateObjects().GetSlides(archive.get(), 1), set);
  // Zero, a number beyond the list and a class without an entry all give null, and none of them
  // leaves anything in the cache, so Count stays 1.
  EXPECT_EQ(AnimateObjects().GetSlides(archive.get(), 0), nullptr);
  EXPECT_EQ(AnimateObjects().GetSlides(archive.get(), 167), nullptr);
  EXPECT_EQ(AnimateObjects().GetSlides(archive.get(), 3), nullptr);  // listed, not in the archive
  EXPECT_EQ(AnimateObjects().Count(), 1);
}

TEST_F(SlideCaches, UnitDescriptionThatBreaksOffRaisesToTheCreator) {
  // The sixth read has to stop at the end of the entry. If it ran on, it would take the good slide
  // of "Wall" for the missing one and no error would be raised.
  EXPECT_THROW(AnimateObjects().GetSlides(archive.get(), 2), plat::EReadError);
  EXPECT_EQ(AnimateObjects().Count(), 0);
}

TEST_F(SlideCaches, MapElementsThatDoNotReadAreRetried) {
  EXPECT_NE(AnimateElements().GetSlides(archive.get(), 1), nullptr);
  // Unlike a broken unit, an unreadable map element gives null instead of an exception. The
  // failure is not stored, so the second call tries again and Count covers just "Wall".
  EXPECT_EQ(AnimateElements().GetSlides(archive.get(), 2), nullptr);
  EXPECT_EQ(AnimateElements().GetSlides(archive.get(), 2), nullptr);
  EXPECT_EQ(AnimateElements().Count(), 1);
}

// The cache is keyed by the number asked for: a description whose own IDName differs is
// found again instead of being loaded anew at every request.
TEST_F(SlideCaches, EffectsAreKeyedByTheNumberAskedFor) {
  TOneEffects* boom = AnimateEffects().GetEffects(archive.get(), 1);
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->IDName, 99);
  // If the lookup went by IDName, each of these requests would miss the cached 99 and load another
  // copy, and the pointer would change.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AnimateEffects().GetEffects(archive.get(), 1), boom);
  EXPECT_EQ(AnimateEffects().Count(), 1);
  TOneInterface* button = AnimateInterfaces().GetInterface(archive.get(), 1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Left, 5);
  EXPECT_EQ(AnimateInterfaces().GetInterface(archive.get(), 1), button);
}

TEST_F(SlideCaches, CursorsComeFromTheMainArchiveAndSurviveClearing) {
  TOneCursor* arrow = AnimateCursors().GetCursor(archive.get(), 1);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->OffsetX, 4);
  ClearAnimationLists();
  EXPECT_EQ(AnimateCursors().GetCursor(archive.get(), 1), arrow);
  // "Hand" is listed as cursor 2 but has no entry in the archive.
  EXPECT_EQ(AnimateCursors().GetCursor(archive.get(), 2), nullptr);
}

TEST_F(SlideCaches, SetsMadeInCodeAreFoundByClass) {
  auto set = std::make_unique<TStructureSlide>();
  set->IDClass = 50;
  set->Slides.Add().IDSlide = "Code";
  TStructureSlide* added = &AnimateObjects().Add(std::move(set));
  // Neither the class lists nor the archive know number 50, so the cache must be searched before
  // anything is loaded.
  EXPECT_EQ(AnimateObjects().GetSlides(nullptr, 50), added);
}

TEST_F(SlideCaches, LooseFilesStandInWithoutAnArchive) {
  TempDir dir;
  InitResourceDirs(dir.Dir());
  std::filesystem::create_directories(dir.Path("Resource"));
  TOneSlide slide;
  slide.IDSlide = "Loose";
  // The class is listed as "Paddle" and is found although the file name is in lower case.
  plat::WriteFile(dir.Path("Resource/paddle.SS"), Component(slide, 6));
  TStructureSlide* set = AnimateObjects().GetSlides(nullptr, 1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Slides.GetSlide(0).IDSlide, "Loose");
  EXPECT_EQ(AnimateElements().GetSlides(nullptr, 1), nullptr);
}

TEST_F(SlideCaches, ClassDescriptionsPerNation) {
  TGPGeneralObjects nationA, nationB;
  TGPGeneralObject* a = nationA.ByIDClass(archive.get(), 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->IDClass, 1);
  EXPECT_EQ(a->Toughness, 3);
  EXPECT_EQ(nationA.ByIDClass(archive.get(), 1), a);
  TGPGeneralObject* b = nationB.ByIDClass(archive.get(), 1);
  // The objects are separate, so a change made for one nation does not show in the other.
  EXPECT_NE(b, a);  // each nation keeps its own copy
  // "Broken" has slides in the archive but no general description, so null is the answer here.
  EXPECT_EQ(nationA.ByIDClass(archive.get(), 2), nullptr);
  EXPECT_EQ(nationA.ByIDClass(archive.get(), 0), nullptr);
  EXPECT_EQ(nationA.Count(), 1);  // a missing description is not cached
  EXPECT_THROW(nationA.GetItem(1), EListError);
}

TEST_F(SlideCaches, MissingLooseClassDescriptionIsAnOpenError) {
  TempDir dir;
  InitResourceDirs(dir.Dir());
  // With neither an archive nor a loose file the open error reaches the caller, whereas a
  // description missing from an archive gives null.
  EXPECT_THROW(LoadGeneralObject(nullptr, 1), plat::EFOpenError);
}

TEST(TGPGeneralObject, ParseWeaponList) {
  TGPGeneralObject d;
  d.IDWeapon = "3\r\n5";
  d.ParseWeaponList();
  EXPECT_EQ(d.SizeWeapon, 2);
  EXPECT_EQ(d.WeaponList[0], 3);
  EXPECT_EQ(d.WeaponList[1], 5);
  EXPECT_EQ(d.WeaponList[2], 0);
  EXPECT_EQ(d.WeaponAt(1), 5);
  // Indexes outside the parsed list give 0 and do not read the array, on both sides of the range.
  EXPECT_EQ(d.WeaponAt(2), 0);
  EXPECT_EQ(d.WeaponAt(-1), 0);
  d.IDWeapon = "";
  d.ParseWeaponList();
  EXPECT_EQ(d.SizeWeapon, 0);
  // Parsing again must also clear the old entries: this slot held 3 from the first text.
  EXPECT_EQ(d.WeaponList[0], 0);
  d.IDWeapon = "1\nlaser";
  EXPECT_THROW(d.ParseWeaponList(), plat::EConvertError);
}

// More lines than the list holds used to run past it; the first 256 are kept.
TEST(TGPGeneralObject, MoreThan256WeaponLinesKeepTheFirst256) {
  TGPGeneralObject d;
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::to_string(i % 8 + 1) + "\n";
  d.IDWeapon = text;
  d.ParseWeaponList();
  EXPECT_EQ(d.SizeWeapon, 256);
  // 255 % 8 + 1 is 8. The lines hold just the numbers 1 to 8, so the 0 at index 256 cannot be a
  // parsed line; that line held 1.
  EXPECT_EQ(d.WeaponList[255], 255 % 8 + 1);
  EXPECT_EQ(d.WeaponAt(256), 0);
}

}  // namespace
