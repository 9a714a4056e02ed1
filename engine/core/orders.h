// Orders and collision requests: the two short-lived records a running level makes in large
// numbers, and their pools (the kernel's Orders and AskMoves). A pool is a list whose first
// UsedCount entries are in use and whose rest are free for reuse; entries are never freed
// before the pool, so the tick allocates nothing once a pool has grown to the level's needs.
//
// The collision request list is a template over the object type so that the collision pass
// can be exercised with stand-in objects; the engine uses TListAskMove (over TGPObject).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/structure.h"
#include "platform/rect.h"

class TGPObject;

// The step function of an order, run for its object (pass 0) and as the collision answer
// (pass 1).
using TBehaviourFunction = void (*)(TGPObject* Obj, uint8_t Pass, const TRect& Rect,
                                    TListGPObject* List);

// An order on an object's stack. Reused without clearing: builders set what their kind needs.
struct TOrder {
  TOrder* Next = nullptr;  // the order below this one
  uint8_t Code = 0;        // 7 bits
  uint8_t State = 0;       // 2 or 3: can be cancelled
  TBehaviourFunction Step = nullptr;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
  int32_t Param3 = 0;
  uint8_t Started = 0;
  int32_t Phase = 0;
};

class TListOrder {
 public:
  // The entry at UsedCount (creating one when all are in use), now in use.
  TOrder* AcquireOrder();
  // Moves an order in use to the first free place; an order not in use is left alone.
  void ReleaseOrder(TOrder* O);
  TOrder* GetItem(int32_t I) const;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

  int32_t UsedCount = 0;

 private:
  std::vector<std::unique_ptr<TOrder>> Items;
};

template <class Obj>
struct TAskMoveOf {
  Obj* Asker = nullptr;  // the object that moved and asks
  Obj* Other = nullptr;  // the object it touches
  bool Active = false;   // still needs an answer in this tick
  TRect OtherRect;
  TRect AskerRect;
};

template <class Obj>
class TListAskMoveOf {
 public:
  using TRequest = TAskMoveOf<Obj>;

  void AddRequest(Obj* Asker, Obj* Other, const TRect& OtherRect, const TRect& AskerRect) {
    TRequest* R;
    if (UsedCount < Count()) {
      R = Items[static_cast<size_t>(UsedCount)].get();
    } else {
      Items.push_back(std::make_unique<TRequest>());
      R = Items.back().get();
    }
    ++UsedCount;
    R->Asker = Asker;
    R->Other = Other;
    R->Active = true;
    R->OtherRect = OtherRect;
    R->AskerRect = AskerRect;
  }

  // Every entry, used or not, loses its objects and becomes inactive.
  void Reset() {
    for (auto& R : Items) {
      R->Asker = nullptr;
      R->Other = nullptr;
      R->Active = false;
    }
    UsedCount = 0;
  }

  // Drops this tick's requests that name O; the object pool calls it when O goes back, so the
  // collision pass never answers an object that was released earlier in the tick.
  void Forget(const Obj* O) {
    for (int32_t I = 0; I < UsedCount; ++I) {
      TRequest& R = *Items[static_cast<size_t>(I)];
      if (R.Asker == O || R.Other == O) R.Active = false;
    }
  }

  TRequest* GetItem(int32_t I) const {
    if (I < 0 || I >= Count()) RaiseListIndexError(I);
    return Items[static_cast<size_t>(I)].get();
  }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

  int32_t UsedCount = 0;

 private:
  std::vector<std::unique_ptr<TRequest>> Items;
};

using TAskMove = TAskMoveOf<TGPObject>;
using TListAskMove = TListAskMoveOf<TGPObject>;
