// The present path: finding what changed since the last presented frame (the draw log names
// the tiles that may have, and only those are compared), converting the changed tiles from
// RGB565 to the window's 32-bit format and sending them, per frame. A presented frame's
// drawing is put off until its present, which then draws only the tiles whose ops changed:
// the drawing is timed with the present where it says so.
// Run headless with SDL_VIDEODRIVER=dummy (the window surface is then plain memory, so the
// figures are our own conversion and bookkeeping; an X server adds its shared-memory put).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/present.h"

namespace {

// A play field: a textured background and a wall of bricks, drawn once.
plat::Surface Field(int w, int h) {
  plat::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.SetPixel(x, y, static_cast<uint16_t>(((x ^ y) & 0x1F) | 0x4000));
  for (int i = 0; i < 200; ++i) {
    const int bx = 16 + (i % 12) * 64, by = 40 + (i / 12) * 20;
    s.FillRect(bx + 1, by + 1, bx + 63, by + 19, static_cast<uint16_t>(0x2060 + i * 97));
  }
  return s;
}

// One tick of play on top of the field: three balls, ten capsules and the paddle moved, the
// score digits changed.
void Play(plat::Surface& back, const plat::Surface& field, int tick) {
  plat::Blit(back, 0, 0, field, 0, 0, field.Width(), field.Height(), false, 0);
  for (int i = 0; i < 3; ++i) back.FillRect(300 + i * 40 + tick % 50, 500 - i * 30, 316 + i * 40 + tick % 50, 516 - i * 30, 0xFFFF);
  for (int i = 0; i < 10; ++i) {
    const int y = 300 + (tick + i * 13) % 200;
    back.FillRect(40 + i * 70, y, 72 + i * 70, y + 16, 0x07E0);
  }
  back.FillRect(336 + tick % 100, 560, 464 + tick % 100, 580, 0xC618);
  back.FillRect(700, 10, 700 + (tick % 8) * 10, 30, 0xFFE0);
}

void BM_FindChangedNothing(benchmark::State& state) {
  const plat::Surface a = Field(800, 600);
  plat::Surface b = Field(800, 600);
  std::vector<plat::PixelRect> rects;
  for (auto _ : state) {
    plat::FindChangedRects(a, b, rects);
    benchmark::DoNotOptimize(rects.data());
  }
}
BENCHMARK(BM_FindChangedNothing)->Unit(benchmark::kMicrosecond);

void BM_UpdateShownPlayTick(benchmark::State& state) {
  const plat::Surface field = Field(800, 600);
  plat::Surface back(800, 600), shown(800, 600);
  std::vector<plat::PixelRect> rects;
  int tick = 0;
  Play(back, field, tick);
  plat::UpdateShown(back, shown, rects);
  size_t area = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Play(back, field, ++tick);
    state.ResumeTiming();
    plat::UpdateShown(back, shown, rects);
    for (const auto& r : rects) area += static_cast<size_t>(r.Width() * r.Height());
  }
  state.counters["changed_px"] = benchmark::Counter(static_cast<double>(area) / state.iterations());
}
BENCHMARK(BM_UpdateShownPlayTick)->Unit(benchmark::kMicrosecond);

// Drawing one tick and presenting it (to the shown copy), against drawing it at once onto a
// surface that is never presented: the full redraw the game asks for.
void BM_DrawAndUpdateShownPlayTick(benchmark::State& state) {
  const plat::Surface field = Field(800, 600);
  plat::Surface back(800, 600), shown(800, 600);
  std::vector<plat::PixelRect> rects;
  int tick = 0;
  Play(back, field, tick);
  plat::UpdateShown(back, shown, rects);
  for (auto _ : state) {
    Play(back, field, ++tick);
    plat::UpdateShown(back, shown, rects);
  }
}
BENCHMARK(BM_DrawAndUpdateShownPlayTick)->Unit(benchmark::kMicrosecond);

void BM_DrawPlayTickUnpresented(benchmark::State& state) {
  const plat::Surface field = Field(800, 600);
  plat::Surface back(800, 600);
  int tick = 0;
  for (auto _ : state) {
    Play(back, field, ++tick);
    benchmark::DoNotOptimize(back.Row(0));
  }
}
BENCHMARK(BM_DrawPlayTickUnpresented)->Unit(benchmark::kMicrosecond);

// The same, with every write through a path the draw log does not see (as pixel writes
// are): every tile compared, as before the log.
void BM_UpdateShownPlayTickUnlogged(benchmark::State& state) {
  const plat::Surface field = Field(800, 600);
  plat::Surface back(800, 600), shown(800, 600);
  std::vector<plat::PixelRect> rects;
  int tick = 0;
  Play(back, field, tick);
  plat::UpdateShown(back, shown, rects);
  for (auto _ : state) {
    state.PauseTiming();
    Play(back, field, ++tick);
    back.SetPixel(0, 0, back.Pixel(0, 0));
    state.ResumeTiming();
    plat::UpdateShown(back, shown, rects);
  }
}
BENCHMARK(BM_UpdateShownPlayTickUnlogged)->Unit(benchmark::kMicrosecond);

// Converting a whole frame (the first frame, a new layout) at 1x and fitted to 1920x1080.
void BM_ConvertWholeFrame(benchmark::State& state) {
  const int dw = static_cast<int>(state.range(0)), dh = static_cast<int>(state.range(1));
  const plat::Surface frame = Field(800, 600);
  plat::FrameScaler scaler;
  scaler.Setup(800, 600, dw, dh);
  std::vector<uint32_t> target(static_cast<size_t>(dw) * dh);
  const plat::TargetFormat format;
  for (auto _ : state) {
    scaler.Convert(frame, scaler.Placed(), reinterpret_cast<uint8_t*>(target.data()), dw * 4, format);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_ConvertWholeFrame)->Args({800, 600})->Args({1920, 1080})->Args({1024, 768})
    ->Unit(benchmark::kMicrosecond);

// An 800x600 game window (the dummy driver, or an X server) and the play drawn into it.
struct PlayWindow {
  PlayWindow() {
    plat::App().Initialize();
    display.Open(plat::DisplayMode{});
  }
  ~PlayWindow() { display.Close(); }
  void Draw() { Play(back, field, ++tick); }
  void Present() { display.Present(back, shown); }

  plat::Display display;
  const plat::Surface field = Field(800, 600);
  plat::Surface back{800, 600}, shown;
  int tick = 0;
};

// The whole present of one play tick through a real (dummy-driver) window.
void BM_PresentPlayTick(benchmark::State& state) {
  PlayWindow window;
  window.Draw();
  window.Present();
  for (auto _ : state) {
    state.PauseTiming();
    window.Draw();
    state.ResumeTiming();
    window.Present();
  }
}
BENCHMARK(BM_PresentPlayTick)->Unit(benchmark::kMicrosecond);

// The same as the running game meets it: after a frame's sleep, with the caches gone cold.
// Only the present is timed. Under an X server (SDL_VIDEODRIVER=x11) this is the whole way
// to the server.
void BM_PresentPlayTickAfterSleep(benchmark::State& state) {
  PlayWindow window;
  for (int i = 0; i < 10; ++i) {
    window.Draw();
    window.Present();
  }
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(22));
    window.Draw();
    const auto start = std::chrono::steady_clock::now();
    window.Present();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_PresentPlayTickAfterSleep)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
