// Blits, fills and a whole frame of the game: the level background, 200 bricks, 3 balls,
// 10 capsules and the paddle drawn onto the back surface, then the flip to the texture.
// Run headless with SDL_VIDEODRIVER=dummy; the window flip then goes through SDL's software
// renderer on the dummy driver.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/media/draw.h"
#include "engine/media/pictures.h"
#include "platform/display.h"

namespace {

// A picture of w x h with a colour-keyed (black) corner, like the game's sprites.
void Paint(TDirectDrawSurface& s, int w, int h, uint32_t colour) {
  s.SetSize(w, h);
  s.Fill(0);
  // The fill stops one pixel short of each side, so the black border runs around the whole sheet,
  // not around each pattern: in the 256 x 32 brick sheet the two inner frames have black only in
  // their top and bottom rows.
  s.FillRect(Rect(1, 1, w - 1, h - 1), plat::ColorTo565(colour));
  // The key must equal the value Fill wrote, or the border would be drawn.
  s.SetTransparentColor(0);
}

void BM_BlitOpaque(benchmark::State& state) {
  plat::Surface back(800, 600), brick(64, 32);
  brick.Fill(0x7BEF);
  for (auto _ : state) {
    plat::Blit(back, 100, 100, brick, 0, 0, 64, 32, false, 0);
    // Makes the compiler assume memory is read here, so the pixel writes can't be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64 * 32);
}
BENCHMARK(BM_BlitOpaque);

void BM_BlitKeyed(benchmark::State& state) {
  plat::Surface back(800, 600), ball(16, 16);
  ball.FillRect(2, 2, 14, 14, 0xFFFF);
  for (auto _ : state) {
    plat::Blit(back, 200, 200, ball, 0, 0, 16, 16, true, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 16 * 16);
}
BENCHMARK(BM_BlitKeyed);

void BM_BlitClipped(benchmark::State& state) {
  plat::Surface back(800, 600), brick(64, 32);
  for (auto _ : state) {
    // The brick hangs 20 pixels over the left edge and 22 below the bottom (590 + 32 - 600), so 44
    // x 10 = 440 of its 2048 pixels fall on the surface.
    plat::Blit(back, -20, 590, brick, 0, 0, 64, 32, true, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlitClipped);

void BM_FillBack(benchmark::State& state) {
  plat::Surface back(800, 600);
  for (auto _ : state) {
    back.Fill(0x0841);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 800 * 600 * 2);
}
BENCHMARK(BM_FillBack);

struct Scene {
  // Declared before pictures and so destroyed after it, since the list is built on this object's
  // pointer.
  std::unique_ptr<TGPDraw> draw = std::make_unique<TGPDraw>();
  std::unique_ptr<TDXImageList> pictures;
  TDirectDrawSurface* background = nullptr;
  TPictureCollectionItem *brick = nullptr, *ball = nullptr, *capsule = nullptr, *paddle = nullptr;

  explicit Scene(bool window) {
    TDrawOwner owner;
    if (window)
      draw->InitWindowed(&owner, 800, 600);
    else
      draw->InitOffscreen(800, 600);
    pictures = std::make_unique<TDXImageList>(draw.get());
    auto make = [&](const char* name, int w, int h, int pw, int ph, uint32_t colour) {
      TPictureCollectionItem* item = pictures->Add();
      item->SetName(name);
      Paint(*item->MakeSurface(), w, h, colour);
      item->PatternWidth = pw;
      item->PatternHeight = ph;
      item->Transparent = true;
      item->BuildPatterns();
      return item;
    };
    TPictureCollectionItem* bg = make("background", 800, 600, 0, 0, 0x402010);
    // The background has the same black border, which must overwrite the last frame there instead
    // of letting it show through.
    bg->Surface->Transparent = false;
    background = bg->Surface.get();
    brick = make("brick", 256, 32, 64, 32, 0x2060C0);   // 4 frames of a shaking brick
    ball = make("ball", 64, 16, 16, 16, 0xFFFFFF);
    capsule = make("capsule", 320, 16, 32, 16, 0x20C020);
    paddle = make("paddle", 128, 20, 0, 0, 0xC0C0C0);
  }

  void DrawFrame(int tick) {
    TDirectDrawSurface* back = draw->Back.get();
    back->Draw(0, 0, background->BoundsRect, background, false);
    // Rows of 12: brick 199 is in column 7 of row 16, at 464, 552, and reaches below the paddle's
    // top at 560. The paddle is drawn later and so stays on top.
    for (int i = 0; i < 200; ++i) brick->Draw(back, 16 + (i % 12) * 64, 40 + (i / 12) * 32, i & 3);
    for (int i = 0; i < 3; ++i) ball->Draw(back, 300 + i * 40 + tick % 50, 500 - i * 30, tick & 3);
    // The frame index wraps at 10, the number of 32-pixel patterns in the 320-pixel sheet. At tick
    // 0 capsule 9 is at y = 300 + 117 = 417.
    for (int i = 0; i < 10; ++i) capsule->Draw(back, 40 + i * 70, 300 + (tick + i * 13) % 200, (tick + i) % 10);
    paddle->Draw(back, 336 + tick % 100, 560, 0);
  }
};

void BM_FrameDrawing(benchmark::State& state) {
  Scene scene(false);
  int tick = 0;
  for (auto _ : state) {
    scene.DrawFrame(tick++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameDrawing)->Unit(benchmark::kMicrosecond);

void BM_FrameWithFlip(benchmark::State& state) {
  Scene scene(true);
  int tick = 0;
  for (auto _ : state) {
    scene.DrawFrame(tick++);
    scene.draw->Flip();
  }
}
BENCHMARK(BM_FrameWithFlip)->Unit(benchmark::kMicrosecond);

}  // namespace
