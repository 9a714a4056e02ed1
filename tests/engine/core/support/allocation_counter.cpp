/*
 * Replaces the program's global operator new and delete, so allocations from any thread add to one
 * shared total while an AllocationCounter lives.
 */
#include "engine/core/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int> Active{0};
std::atomic<int64_t> Allocations{0};
}  // namespace

AllocationCounter::AllocationCounter() {
  Allocations = 0;
  ++Active;
}
AllocationCounter::~AllocationCounter() { --Active; }
int64_t AllocationCounter::Count() const { return Allocations.load(); }

void* operator new(std::size_t Size) {
  if (Active.load() > 0) ++Allocations;
  // malloc may return null for zero bytes, which would look like a failure.
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
