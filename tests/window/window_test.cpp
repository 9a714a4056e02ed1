// The real-window check: opens the 800x600 window on an X server (Xvfb in the tests), draws
// a few frames with the engine's own surfaces, blits and text, flips them, and reads back
// what the renderer presented. It must be the back surface, pixel for pixel, and not black.
// In desktop full screen the picture sits letterboxed in the middle. "level" runs real kernel
// ticks of a small level (paddle, ball, a wall of bricks) drawn by the kernel itself.
// Arguments: "window", "fullscreen" or "level", then the folder the screenshots go to.
#include <cstdio>
#include <string>

#include "engine/core/kernel.h"
#include "engine/core/nation.h"
#include "engine/media/draw.h"
#include "engine/resources/picture_registry.h"
#include "engine/media/image_loader.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/text.h"
#include "tests/engine/core/support/test_world.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
}

// A frame: colour bands, a keyed sprite walking across, a line of text.
void DrawFrame(TGPDraw& draw, TDirectDrawSurface& sprite, int tick) {
  TDirectDrawSurface& back = *draw.Back;
  for (int band = 0; band < 8; ++band)
    back.FillRect(Rect(0, band * 75, 800, band * 75 + 75), plat::ColorTo565(0x202020 + band * 0x101008));
  sprite.Transparent = true;
  for (int i = 0; i < 10; ++i)
    back.Draw(-20 + i * 90 + tick * 7, 100 + i * 40, sprite.BoundsRect, &sprite, true);
  HDC dc = nullptr;
  if (back.GetDC(dc)) {
    dc->SelectFont(plat::CreateFont(plat::FontKey{"Arial", -24}));
    dc->SetBkMode(plat::BkMode::Transparent);
    dc->SetTextColor(0x00FFFF);
    TRect r = Rect(0, 520, 800, 600);
    plat::DrawText(*dc, "Zarvelune \xEF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 - tick " + std::to_string(tick), r,
                   plat::DT_CENTER | plat::DT_WORDBREAK);
    back.ReleaseDC(dc);
  }
}

// Compares the presented picture with the back surface placed at (ox, oy); outside it the
// presented picture must be black (the letterbox).
void Compare(const plat::Surface& shown, const plat::Surface& back, int ox, int oy, const std::string& mode) {
  int wrong = 0, lit = 0, border = 0;
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) {
      const int bx = x - ox, by = y - oy;
      const bool inside = bx >= 0 && by >= 0 && bx < back.Width() && by < back.Height();
      const uint16_t p = shown.Pixel(x, y);
      if (inside) {
        wrong += p != back.Pixel(bx, by);
        lit += p != 0;
      } else {
        border += p != 0;
      }
    }
  Check(wrong == 0, mode + ": " + std::to_string(wrong) + " presented pixels differ from the back surface");
  Check(lit > back.Width() * back.Height() / 2, mode + ": the presented picture is mostly black");
  Check(border == 0, mode + ": " + std::to_string(border) + " lit pixels outside the picture");
}

void Run(bool fullScreen, const std::string& folder) {
  const std::string mode = fullScreen ? "full screen" : "window";
  TDrawOwner form;
  TGPDraw draw;
  if (fullScreen) {
    Check(plat::FullScreenPossible(800, 600), "full screen should be possible on the X server");
    draw.InitFullScreen(&form, 800, 600, 16);
  } else {
    draw.InitWindowed(&form, 800, 600);
  }
  Check(draw.HasWindow() && draw.Window().FullScreen() == fullScreen, mode + ": window mode");
  TDirectDrawSurface sprite(&draw);
  sprite.SetSize(40, 40);
  sprite.Fill(0);
  sprite.FillRect(Rect(5, 5, 35, 35), plat::ColorTo565(0x3080FF));
  sprite.SetTransparentColor(0);
  for (int tick = 0; tick < 5; ++tick) {
    DrawFrame(draw, sprite, tick);
    Check(draw.RestoreSurfaces(), mode + ": surfaces usable");
    Check(draw.Flip() == DD_OK, mode + ": flip");
    plat::App().ProcessMessages();
  }
  const plat::Surface shown = draw.Window().ReadPresented();
  const plat::Surface& back = *draw.Back->GetISurface();
  Check(!shown.Empty(), mode + ": presented picture can be read");
  if (shown.Empty()) return;
  if (!fullScreen) Check(shown.Width() == 800 && shown.Height() == 600, mode + ": 800x600 output");
  Compare(shown, back, (shown.Width() - 800) / 2, (shown.Height() - 600) / 2, mode);

  const std::string name = folder + "/" + (fullScreen ? "fullscreen" : "window");
  draw.Back->SaveToFile(name + "_back.bmp");
  Check(plat::SaveBmp(shown, name + "_presented.bmp"), mode + ": screenshot written");
  TGPBitmap saved;
  saved.LoadFromFile(name + "_back.bmp");
  Check(!saved.LoadFailed && saved.Width() == 800 && saved.Height() == 600, mode + ": screenshot reads back");
  if (!saved.LoadFailed && saved.Width() == 800)
    Check(plat::ColorTo565(saved.Pixel(400, 300)) == back.Pixel(400, 300), mode + ": screenshot pixels");
}

// A picture for every slide of a class: a grid of frames in one colour with a keyed border,
// put into the nation's registry under the slide's name so the kernel finds it there.
void GiveClassPictures(test_world::TTestWorld& w, int32_t key, int32_t idClass, uint32_t colour) {
  TStructureSlide* set = AnimateObjects().GetSlides(nullptr, idClass);
  if (set == nullptr) return;
  TDXRegisterAnimate& pictures = *w.Nation(key)->Pictures;
  for (int32_t i = 0; i < set->Slides.Count(); ++i) {
    TOneSlide& slide = set->Slides.GetSlide(i);
    slide.IDSlide = "class" + std::to_string(idClass) + "_" + std::to_string(i);
    TPictureCollectionItem* item = pictures.Add();
    item->SetName(slide.IDSlide);
    TDirectDrawSurface* s = item->MakeSurface();
    const int32_t pw = slide.PatternWidth, ph = slide.PatternHeight;
    s->SetSize(pw * 8, ph * 8);
    s->Fill(0);
    for (int32_t r = 0; r < 8; ++r)
      for (int32_t c = 0; c < 8; ++c)
        s->FillRect(Rect(c * pw + 1, r * ph + 1, (c + 1) * pw - 1, (r + 1) * ph - 1), plat::ColorTo565(colour));
    item->PatternWidth = pw;
    item->PatternHeight = ph;
    item->Transparent = true;
    item->TransparentColor = 0;
    item->BuildPatterns();
  }
}

int Count(const plat::Surface& s, uint32_t colour) {
  const uint16_t p = plat::ColorTo565(colour);
  int n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) n += s.Pixel(x, y) == p;
  return n;
}

void RunLevel(const std::string& folder) {
  TDrawOwner form;
  TGPDraw draw;
  draw.InitWindowed(&form, 800, 600);
  test_world::TTestWorld w;
  w.K->DrawDevice = &draw;
  w.K->BackSurface = draw.Back.get();
  w.DefineStandardClasses();
  const uint32_t kPaddle = 0xC0C0C0, kBall = 0xFFFFFF, kBrick = 0x2060E0;
  GiveClassPictures(w, 3, 1, kPaddle);
  GiveClassPictures(w, 4, 62, kBall);
  GiveClassPictures(w, 0, 12, kBrick);
  for (int i = 0; i < 12; ++i) w.Spawn(0, 12, 40 + i * 36, 60);
  w.Spawn(3, 1, 200, 490);
  w.Spawn(4, 62, 230, 300);
  w.Play();
  for (int tick = 0; tick < 10; ++tick) {
    draw.FillBack(plat::ColorTo565(0x401010));
    w.Tick();
    Check(draw.Flip() == DD_OK, "level: flip");
    plat::App().ProcessMessages();
  }
  const plat::Surface shown = draw.Window().ReadPresented();
  Check(shown.Width() == 800 && shown.Height() == 600, "level: 800x600 output");
  if (shown.Width() != 800 || shown.Height() != 600) return;
  Compare(shown, *draw.Back->GetISurface(), 0, 0, "level");
  Check(Count(shown, kBrick) > 12 * 20, "level: the bricks are drawn");
  Check(Count(shown, kBall) > 20, "level: the ball is drawn");
  Check(Count(shown, kPaddle) > 100, "level: the paddle is drawn");
  Check(plat::SaveBmp(shown, folder + "/level_presented.bmp"), "level: screenshot written");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "window";
  const std::string folder = argc > 2 ? argv[2] : ".";
  try {
    plat::App().Initialize();
    if (mode == "level")
      RunLevel(folder);
    else
      Run(mode == "fullscreen", folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FAILED: %s\n", e.what());
    ++failures;
  }
  plat::ReleaseFonts();
  plat::App().Shutdown();
  if (failures == 0) std::printf("real window: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
