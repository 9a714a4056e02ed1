// The kernel's fixed costs: a tick of an empty playing world, and the collision pass over a
// busy tick's 500 requests.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/collision_pass.h"
#include "engine/core/kernel.h"

namespace {

void BM_EmptyKernelTick(benchmark::State& State) {
  ResetKernelGuard();
  {
    TGPKernel Kernel(nullptr, nullptr, nullptr);
    Kernel.SetCondition(TConditionKernel::Playing);
    for (auto _ : State) Kernel.Tick();
  }
  // The inner scope has destroyed the kernel by now, so the guard is reset with no kernel of this
  // benchmark alive.
  ResetKernelGuard();
}
BENCHMARK(BM_EmptyKernelTick);

// Field order matters: the benchmark fills the first three by position in braces, and Answers
// keeps its default.
struct BenchObject {
  int32_t IDClass;
  bool MutualSlide;
  TRect Box;
  int32_t Answers = 0;
};

// The hooks through which the collision pass reaches the objects. Scoring and answers are only
// counted here, so no game rules add to the measured time.
struct BenchAccess {
  std::vector<BenchObject*> Scratch;
  int32_t Scored = 0;
  TRect Bounds(BenchObject* O) { return O->Box; }
  bool Mutual(BenchObject* O) { return O->MutualSlide; }
  int32_t IDClass(BenchObject* O) { return O->IDClass; }
  void DoCollision(BenchObject*, BenchObject*) { ++Scored; }
  void ClearScratch() { Scratch.clear(); }
  void AddScratch(BenchObject* O) { Scratch.push_back(O); }
  void Answer(BenchObject* O, const TRect&) { ++O->Answers; }
};

// 50 movers (balls and capsules) touching 8 bricks each, and 50 mutual pairs reported by both.
void BM_CollisionPass500(benchmark::State& State) {
  std::vector<BenchObject> Objects;
  Objects.reserve(600);
  // Indices 0 to 49 are the movers, 50 to 499 the bricks and 500 to 599 the mutual objects.
  for (int32_t I = 0; I < 600; ++I)
    Objects.push_back({I < 25 ? 62 : (I < 50 ? 42 : (I < 500 ? 20 : 100)), I >= 500,
                       Bounds(I * 7 % 700, I * 13 % 500, 40, 20)});
  TListAskMoveOf<BenchObject> Pool;
  BenchAccess Access;
  Access.Scratch.reserve(8);
  for (auto _ : State) {
    // Each mover has bricks of its own: M = 49 asks about 442 to 449. The requests are given
    // pointers into Objects, so it must not grow from here on.
    for (int32_t M = 0; M < 50; ++M)
      for (int32_t B = 0; B < 8; ++B)
        Pool.AddRequest(&Objects[M], &Objects[50 + M * 8 + B], {}, {});
    for (int32_t P = 0; P < 50; ++P) {
      Pool.AddRequest(&Objects[500 + P], &Objects[550 + P], {}, {});
      Pool.AddRequest(&Objects[550 + P], &Objects[500 + P], {}, {});
    }
    ResolveCollisionRequests(Pool, Access);
  }
  benchmark::DoNotOptimize(Access.Scored);
  State.SetItemsProcessed(State.iterations() * 500);
}
BENCHMARK(BM_CollisionPass500);

}  // namespace
