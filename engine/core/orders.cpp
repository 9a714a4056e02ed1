/*
 * Hands out and takes back pooled orders by keeping those in use in front of UsedCount, so that a
 * released record is the next one acquired.
 */
#include "engine/core/orders.h"

TOrder* TListOrder::AcquireOrder() {
  if (UsedCount < Count()) return Items[static_cast<size_t>(UsedCount++)].get();
  Items.push_back(std::make_unique<TOrder>());
  ++UsedCount;
  return Items.back().get();
}

void TListOrder::ReleaseOrder(TOrder* O) {
  if (UsedCount <= 0 || O == nullptr) return;
  for (int32_t I = 0; I < UsedCount; ++I) {
    if (Items[static_cast<size_t>(I)].get() != O) continue;
    // Keep the entries in use contiguous: the released one becomes the first free entry.
    std::unique_ptr<TOrder> Taken = std::move(Items[static_cast<size_t>(I)]);
    // With four in use, releasing index 1 shifts 2 and 3 down and reinserts it at 3.
    Items.erase(Items.begin() + I);
    --UsedCount;
    Items.insert(Items.begin() + UsedCount, std::move(Taken));
    return;
  }
}

TOrder* TListOrder::GetItem(int32_t I) const {
  if (I < 0 || I >= Count()) RaiseListIndexError(I);
  return Items[static_cast<size_t>(I)].get();
}
