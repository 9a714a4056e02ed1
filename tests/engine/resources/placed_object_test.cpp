/*
 * Checks how a placed-object record (TGPGObj) passes its values to a live game object. Attach ties
 * the two together, and ApplyToObject then copies values into the object's class description,
 * speeds and flags. The same step can be reached through a hook on TGPObject, which applies
 * whatever record is attached. The objects are built without a world, so description and slides
 * are supplied by hand.
 */
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/resources/general_object.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/slides.h"

namespace {

// A game object without a world: its description and slides are set by hand.
struct LoneObject {
  // The six slides get the conditions 1 to 6, and the object starts on the first of them.
  LoneObject() : object(nullptr, 0) {
    for (int i = 1; i <= 6; ++i) {
      TOneSlide& s = slides.Add();
      s.IDCondition = i;
      s.LinesWidth = 4;
      s.LinesHeight = 1;
      s.PatternWidth = 32;
      s.PatternHeight = 16;
    }
    object.ClassDescription = &description;
    object.SlideSet = &slides;
    object.Slide = &slides.GetSlide(0);
  }
  // The object points into `description` and `slides`. Declared last, it is destroyed first, while
  // both still exist.
  TGPGeneralObject description{12};
  TListOneSlide slides;
  TGPObject object;
};

// SizeWeapon is not set here, so the 2 expected later must come from parsing the two lines of
// IDWeapon.
std::shared_ptr<TGPGObj> Record() {
  auto r = std::make_shared<TGPGObj>(12);
  r->MinSpeed = 300;
  r->MaxSpeed = 600;
  r->MaxSpeedUp = 3.0;
  r->Toughness = 7;
  r->PriceForDeath = 40;
  r->IDWeapon = "3\n5";
  r->AnimationRow = 2;
  r->BehaviourParam = 0x20003;
  r->Visible = 0;
  return r;
}

TEST(TGPGObj, ApplyWritesDescriptionSpeedsAndVisibility) {
  LoneObject lone;
  auto record = Record();
  record->Attach(lone.object);
  EXPECT_EQ(lone.object.PlacedRecord, record);
  EXPECT_EQ(record->Link, &lone.object);
  // The object's PlacedRecord shares ownership with the local pointer, which makes two. Link
  // points back without owning the object.
  EXPECT_EQ(record.use_count(), 2);

  record->ApplyToObject(lone.object);
  EXPECT_EQ(lone.description.Toughness, 7);
  EXPECT_EQ(lone.description.PriceForDeath, 40);
  EXPECT_EQ(lone.description.SizeWeapon, 2);
  EXPECT_EQ(lone.description.WeaponList[1], 5);
  EXPECT_EQ(lone.object.Toughness, 7);
  // Speeds reach the object scaled by two thirds: 300 becomes 200, 600 becomes 400, and the
  // acceleration 3.0 becomes 2.0. The current speed starts at the minimum.
  EXPECT_DOUBLE_EQ(lone.object.GetDGCMinSpeed(), 200.0);
  EXPECT_DOUBLE_EQ(lone.object.GetDGCSpeed(), 200.0);
  EXPECT_DOUBLE_EQ(lone.object.GetDGCMaxSpeed(), 400.0);
  EXPECT_DOUBLE_EQ(lone.object.GetAcceleration(), 2.0);
  EXPECT_EQ(lone.object.SlideBehaviourParam(), 0x20003);
  EXPECT_NE(lone.object.KindFlags & 0x80000, 0u);  // placed hidden

  // A negative argument clears the flag, so the object is visible before the record is applied
  // again.
  lone.object.SetKind(-0x80000);
  record->ApplyToObject(lone.object);
  EXPECT_NE(lone.object.KindFlags & 0x80000, 0u);  // applying again hides it again

  record->Visible = 1;
  record->ApplyToObject(lone.object);
  EXPECT_EQ(lone.object.KindFlags & 0x80000, 0u);

  lone.object.PlacedRecord.reset();
  EXPECT_EQ(record.use_count(), 1);
}

// ApplyToObject accepts the sprite as an argument but refuses it at run time, so the wrong type
// shows up as an exception and not as a compile error.
TEST(TGPGObj, OnlyGameObjectsTakeARecord) {
  TGPSprite sprite(nullptr, 0);
  try {
    Record()->ApplyToObject(sprite);
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TGPGObj to a TGPObject");
  }
}

TEST(TGPGObj, PlacementHookAppliesTheAttachedRecord) {
  InstallPlacedObjectHook();
  ASSERT_NE(TGPObject::ApplyPlacement, nullptr);
  LoneObject lone;
  // Without an attached record the hook returns false; true means that a record was applied.
  EXPECT_FALSE(TGPObject::ApplyPlacement(&lone.object));
  auto record = Record();
  record->Attach(lone.object);
  EXPECT_TRUE(TGPObject::ApplyPlacement(&lone.object));
  EXPECT_EQ(lone.object.Toughness, 7);
}

}  // namespace
