#include "engine/core/effects.h"

#include <gtest/gtest.h>

#include "tests/engine/core/effects_fixture.h"

using namespace effects_test;

namespace {

TEST(FrameClock, AdvancesOnEveryHTicksPlusOneCall) {
  struct Case {
    uint8_t HTicks;
    std::vector<bool> Advances;
  } const Cases[] = {
      {0, {true, true, true}},
      {1, {false, true, false, true}},
      {2, {false, false, true, false, false, true}},
      {128, {true, true, true}},  // 2 x 128 kept in a byte is 0
  };
  for (const Case& C : Cases) {
    uint8_t Counter = 0;
    const auto Ticks = static_cast<uint8_t>(2 * C.HTicks);
    for (size_t I = 0; I < C.Advances.size(); ++I)
      EXPECT_EQ(RollFrameClock(Counter, Ticks), C.Advances[I])
          << "HTicks " << int(C.HTicks) << " call " << I + 1;
  }
}

TEST(Effects, TimedEffectTurnsIntoItsSuccessorAndAnswersNoPlacement) {
  EffectsWorld W;
  TOneEffects First = Effect(8, 8, 2, siNo, 1);
  First.RetIDName = 2;
  W.DefineEffect(1, First);
  W.DefineEffect(2, Effect(16, 4, 3, siNo));
  TGPEffects E(W.K, 1);
  EXPECT_EQ(E.Layer, 1);
  EXPECT_EQ(E.PatternWidth, 8);
  EXPECT_EQ(E.NextFrame(), 1);
  EXPECT_EQ(E.NextFrame(), 1);  // turned into effect 2 and stepped on from its frame 0
  EXPECT_EQ(E.IDClass, 2);
  EXPECT_EQ(E.PatternWidth, 16);
  // Only phantoms answer the placement codes: a plain effect stays where it is.
  W.DefineClass(0, test_world::BrickShape(12));
  TGPObject* O = W.Spawn(0, 12, 200, 300);
  E.SetX(5);
  EXPECT_EQ(E.SetAttachMode(O, 3), 1);
  EXPECT_EQ(E.GetX(), 5);
  EXPECT_EQ(E.AttachMode, 3);
  // Effects have no slide set: a slide number selects nothing.
  E.SetSlideIndex(1);
  EXPECT_EQ(E.IDClass, 2);
}

}  // namespace
