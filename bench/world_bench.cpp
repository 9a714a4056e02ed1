// The world step under load: 200 bricks, 3 balls, 10 prize capsules and a paddle, moved by
// real kernel ticks (movers, map cells, collision requests and answers, shakes, scoring).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/object_orders.h"
#include "tests/engine/core/support/test_world.cpp"

namespace {

// 200 bricks in a wall, a paddle, 3 balls and 10 capsules, playing.
void Populate(test_world::TTestWorld& W) {
  test_world::TClassShape Hard = test_world::BrickShape(15);
  Hard.Width = 24;
  Hard.Height = 12;
  Hard.Bounds = Rect(0, 0, 24, 12);
  // Nothing ends the shakes with damage, so the wall stays whole and the load the same.
  Hard.Toughness = 1;
  W.DefineClass(0, Hard);
  W.Map->KindFlags |= SafetyFloorFlag;  // and no ball is lost
  for (int32_t Row = 0; Row < 10; ++Row)
    for (int32_t Col = 0; Col < 20; ++Col) W.Spawn(0, 15, 8 + Col * 28, 40 + Row * 16);
  W.Spawn(3, 1, 248, 490);
  for (int32_t I = 0; I < 3; ++I) {
    TGPObject* B = W.Spawn(4, 62, 100 + I * 150, 300);
    B->SetDGCDirection(200 + I * 20);
    B->SetDGCSpeed(6.0);
  }
  for (int32_t I = 0; I < 10; ++I) W.Spawn(1, 42, 20 + I * 50, 250);
  W.Play();
}

// The whole tick: the world step and drawing every object (this world has no pictures, so
// drawing is only the lookups).
void BM_WorldTick(benchmark::State& State) {
  test_world::TTestWorld W;
  W.DefineStandardClasses();
  Populate(W);
  for (auto _ : State) W.K->Tick();
  State.SetItemsProcessed(State.iterations());
  State.counters["score"] = W.Score();
}
BENCHMARK(BM_WorldTick);

// The world step alone: movers, map cells, collision requests and answers.
void BM_WorldStep(benchmark::State& State) {
  test_world::TTestWorld W;
  W.DefineStandardClasses();
  Populate(W);
  for (auto _ : State) W.K->Move();
  State.SetItemsProcessed(State.iterations());
  State.counters["score"] = W.Score();
}
BENCHMARK(BM_WorldStep);

// The tick as the running game meets it: after a frame's sleep, when the caches and the
// address translations of the objects and the code have gone cold (on this kind of machine
// that, not the work itself, is most of a tick's cost). Only the tick is timed.
void BM_WorldTickAfterSleep(benchmark::State& State) {
  test_world::TTestWorld W;
  W.DefineStandardClasses();
  Populate(W);
  for (int32_t I = 0; I < 10; ++I) W.K->Tick();
  for (auto _ : State) {
    std::this_thread::sleep_for(std::chrono::milliseconds(22));
    const auto Start = std::chrono::steady_clock::now();
    W.K->Tick();
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_WorldTickAfterSleep)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
