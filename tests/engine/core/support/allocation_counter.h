// Counts the heap allocations made while a counter is alive, to show that a code path
// allocates nothing in its steady state.
#pragma once

#include <cstdint>

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  int64_t Count() const;
};
