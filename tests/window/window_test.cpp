// The real-window check: opens the 800x600 window on an X server (Xvfb in the tests), draws
// a few frames with the engine's own surfaces, blits and text, flips them, and reads back
// what the renderer presented. It must be the back surface, pixel for pixel, and not black.
// Screenshots of the whole X screen check what a player sees: in a window the picture pixel
// for pixel where the window is; in desktop full screen (no window manager on Xvfb) the
// picture covering the screen, scaled by the largest factor that fits, sharp, letterboxed.
// "level" runs real kernel ticks of a small level (paddle, ball, a wall of bricks) drawn by
// the kernel itself. "frames" checks the screen after every one of a run of frames whose
// changes take each way to the window (a few pixels, most of the shared copy area, more than
// it, a change undone by the next frame). Arguments: "window", "fullscreen", "level" or
// "frames", then the folder the screenshots go to.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/core/nation.h"
#include "engine/media/draw.h"
#include "engine/resources/picture_registry.h"
#include "engine/media/image_loader.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/text.h"
#include "tests/engine/core/support/test_world.h"
#include "tests/window/x_screen.h"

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
  // Corner marks (is anything cropped?) and 4-pixel stripes (are scaled pixels sharp?).
  const uint32_t corners[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  const TRect marks[4] = {Rect(0, 0, 16, 16), Rect(784, 0, 800, 16), Rect(0, 584, 16, 600), Rect(784, 584, 800, 600)};
  for (int i = 0; i < 4; ++i) back.FillRect(marks[i], plat::ColorTo565(corners[i]));
  for (int x = 420; x < 620; x += 4)
    back.FillRect(Rect(x, 465, x + 4, 505), ((x / 4) & 1) != 0 ? 0xFFFF : 0x0000);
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

// Full screen from a screenshot: the window covers the screen (no window manager places it
// on Xvfb), the picture fills the height or the width at the largest factor that fits,
// centred with black bars, no corner cropped, flat areas exact and every edge between two
// scaled pixels at most one blended pixel wide with even widths around it.
void CheckFullScreen(const plat::Surface& screen, const plat::Surface& shown, const plat::Surface& back) {
  const std::string mode = "full screen " + std::to_string(screen.Width()) + "x" + std::to_string(screen.Height());
  Check(shown.Width() == screen.Width() && shown.Height() == screen.Height(), mode + ": the window covers the screen");
  if (shown.Width() == screen.Width() && shown.Height() == screen.Height()) {
    int wrong = 0;
    for (int y = 0; y < screen.Height(); ++y)
      for (int x = 0; x < screen.Width(); ++x) wrong += screen.Pixel(x, y) != shown.Pixel(x, y);
    Check(wrong == 0, mode + ": " + std::to_string(wrong) + " screen pixels differ from the window's picture");
  }
  const double scale = std::min(screen.Width() / 800.0, screen.Height() / 600.0);
  const int pw = static_cast<int>(std::lround(800 * scale)), ph = static_cast<int>(std::lround(600 * scale));
  const int left = (screen.Width() - pw) / 2, top = (screen.Height() - ph) / 2;
  int border = 0;
  for (int y = 0; y < screen.Height(); ++y)
    for (int x = 0; x < screen.Width(); ++x)
      if ((x < left - 1 || x > left + pw || y < top - 1 || y > top + ph) && screen.Pixel(x, y) != 0) ++border;
  Check(border == 0, mode + ": " + std::to_string(border) + " lit pixels in the letterbox");
  // The corner marks, two pixels in from each corner of the placed picture.
  const int cx[4] = {left + 2, left + pw - 3, left + 2, left + pw - 3};
  const int cy[4] = {top + 2, top + 2, top + ph - 3, top + ph - 3};
  const int bx[4] = {2, 797, 2, 797}, by[4] = {2, 2, 597, 597};
  for (int i = 0; i < 4; ++i)
    Check(screen.Pixel(cx[i], cy[i]) == back.Pixel(bx[i], by[i]), mode + ": corner " + std::to_string(i) + " shown");
  // A flat band keeps its exact colour.
  const int fy = top + static_cast<int>(37 * scale), fx = left + static_cast<int>(400 * scale);
  Check(screen.Pixel(fx, fy) == back.Pixel(400, 37), mode + ": flat colour exact");
  // Along a row through the stripes: runs of pure black and white, at most one blended
  // pixel between them, and pure runs of even width (within one pixel of each other).
  const int sy = top + static_cast<int>(std::lround(485 * scale));
  const int x0 = left + static_cast<int>(std::ceil(424 * scale)), x1 = left + static_cast<int>(616 * scale);
  std::vector<int> runs;  // pure runs in order; blended pixels as negative counts
  uint16_t last = 1;      // no pure value
  for (int x = x0; x <= x1; ++x) {
    const uint16_t p = screen.Pixel(x, sy);
    const bool pure = p == 0 || p == 0xFFFF;
    if (pure && !runs.empty() && runs.back() > 0 && p == last) {
      ++runs.back();
    } else if (!pure && !runs.empty() && runs.back() < 0) {
      --runs.back();
    } else {
      runs.push_back(pure ? 1 : -1);
    }
    last = pure ? p : 1;
  }
  // The first and last runs may be cut by the sampled span.
  int minRun = 1 << 30, maxRun = 0, maxBlend = 0;
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    if (runs[i] < 0) {
      maxBlend = std::max(maxBlend, -runs[i]);
    } else {
      minRun = std::min(minRun, runs[i]);
      maxRun = std::max(maxRun, runs[i]);
    }
  }
  Check(maxBlend <= 1, mode + ": edges blend over " + std::to_string(maxBlend) + " pixels");
  Check(maxRun > 0 && maxRun - minRun <= 1, mode + ": stripe widths from " + std::to_string(minRun) + " to " +
                                               std::to_string(maxRun));
  Check(std::abs(maxRun - 4 * scale) <= 1.5, mode + ": stripes scaled by the fitted factor");
}

// The window's own surface is drawn into directly: no GL stack (Mesa's software GL brings
// dozens of threads and a hundred megabytes) may come up behind it.
bool GlLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libGLX") != std::string::npos || line.find("_dri.so") != std::string::npos) return true;
  return false;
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
  Check(!GlLoaded(), mode + ": no GL library loaded for presenting");
  const plat::Surface shown = draw.Window().ReadPresented();
  const plat::Surface& back = *draw.Back->GetISurface();
  const plat::Surface screen = xscreen::Grab();
  Check(!shown.Empty(), mode + ": presented picture can be read");
  Check(!screen.Empty(), mode + ": the X screen can be read");
  if (shown.Empty() || screen.Empty()) return;
  if (!fullScreen) {
    Check(shown.Width() == 800 && shown.Height() == 600, mode + ": 800x600 output");
    Compare(shown, back, 0, 0, mode);
    // On the screen, where the window is.
    const int wx = draw.GetViewLeft(), wy = draw.GetViewTop();
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        if (wx + x < 0 || wy + y < 0 || wx + x >= screen.Width() || wy + y >= screen.Height() ||
            screen.Pixel(wx + x, wy + y) != back.Pixel(x, y))
          ++wrong;
    Check(wrong == 0, mode + ": " + std::to_string(wrong) + " screen pixels differ from the back surface");
  } else {
    CheckFullScreen(screen, shown, back);
  }
  Check(plat::SaveBmp(screen, folder + "/" + (fullScreen ? "fullscreen_" : "window_") +
                                  std::to_string(screen.Width()) + "x" + std::to_string(screen.Height()) +
                                  "_screen.bmp"),
        mode + ": screen shot written");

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

// The number of window pixels on the screen that differ from the back surface, once the
// screen shows it (the server draws in its own time: asked again for up to a few seconds).
int WrongOnScreen(TGPDraw& draw, const plat::Surface& back) {
  const int wx = draw.GetViewLeft(), wy = draw.GetViewTop();
  int wrong = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const plat::Surface screen = xscreen::Grab();
    wrong = 0;
    for (int y = 0; y < back.Height(); ++y)
      for (int x = 0; x < back.Width(); ++x)
        if (wx + x < 0 || wy + y < 0 || wx + x >= screen.Width() || wy + y >= screen.Height() ||
            screen.Pixel(wx + x, wy + y) != back.Pixel(x, y))
          ++wrong;
    if (wrong == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return wrong;
}

void RunFrames() {
  TDrawOwner form;
  TGPDraw draw;
  draw.InitWindowed(&form, 800, 600);
  struct Step {
    int w, h;  // the frame's block; 0: none, which undoes the frame before
  };
  // An 800x600 window's copy area holds a few 330x330 blocks: they go round it, and the
  // 700x560 ones are sent from the picture itself.
  const Step steps[] = {{16, 16}, {330, 330}, {0, 0},   {330, 330}, {5, 3},     {330, 330}, {330, 330},
                        {700, 560}, {0, 0},   {64, 16}, {330, 330}, {700, 560}, {330, 330}, {1, 1},
                        {330, 330}, {330, 330}, {0, 0}, {200, 100}, {330, 330}, {0, 0}};
  TDirectDrawSurface& back = *draw.Back;
  for (size_t i = 0; i < std::size(steps); ++i) {
    for (int band = 0; band < 6; ++band)
      back.FillRect(Rect(0, band * 100, 800, band * 100 + 100), plat::ColorTo565(0x103050 + band * 0x0A0A14));
    const Step& st = steps[i];
    if (st.w > 0) {
      const int x = static_cast<int>(i * 37) % (800 - st.w + 1), y = static_cast<int>(i * 23) % (600 - st.h + 1);
      back.FillRect(Rect(x, y, x + st.w, y + st.h), plat::ColorTo565(0x20E040 + static_cast<uint32_t>(i) * 0x0B1305));
    }
    Check(draw.Flip() == DD_OK, "frames: flip");
    plat::App().ProcessMessages();
    const int wrong = WrongOnScreen(draw, *back.GetISurface());
    Check(wrong == 0, "frames: frame " + std::to_string(i) + " shows " + std::to_string(wrong) + " wrong pixels");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "window";
  const std::string folder = argc > 2 ? argv[2] : ".";
  try {
    plat::App().Initialize();
    if (mode == "level")
      RunLevel(folder);
    else if (mode == "frames")
      RunFrames();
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
