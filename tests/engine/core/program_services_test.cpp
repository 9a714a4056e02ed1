#include "engine/core/program_services.h"

#include <gtest/gtest.h>

#include "engine/core/kernel.h"
#include "engine/media/draw.h"
#include "engine/resources/picture_registry.h"

namespace {

TEST(ProgramServices, KernelDrawsOnTheDisplayAndOwnsTheRegistriesMadeThere) {
  TGPDraw Draw;
  Draw.InitOffscreen(800, 600);
  TGPProgramServices Services(&Draw, nullptr, {}, plat::MidiSequencer::Output::None);
  ResetKernelGuard();
  {
    TGPKernel K(&Draw, nullptr, nullptr, &Services);
    EXPECT_EQ(K.BackSurface, Draw.Back.get());
    ASSERT_NE(K.PanelRegistry, nullptr);
    ASSERT_NE(K.EffectsRegistry, nullptr);
    ASSERT_NE(K.FormsRegistry, nullptr);
    EXPECT_EQ(K.SoundRegistry, nullptr);  // no sound device
    EXPECT_EQ(K.GetScreenWidth(), 800);
    EXPECT_EQ(K.GetScreenHeight(), 600);
    // What a frame leaves on the back surface is what the flip shows.
    K.OnDraw = [&](TGPStructure*) { Draw.Back->Fill(0x1234); };
    K.Tick();
    EXPECT_EQ(Draw.Primary->GetISurface()->Pixel(10, 10), 0x1234);
    K.ClassArchive = nullptr;
    K.ClearLevel();  // panel and effects registries made anew, archives freed
    EXPECT_NE(K.PanelRegistry, nullptr);
    EXPECT_NE(K.EffectsRegistry, nullptr);
  }
  ResetKernelGuard();
}

}  // namespace
