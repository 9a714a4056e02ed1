// The kernel's collision pass: answers the collision requests that the movers queued during a
// tick, after every object has moved. Written once over an "access" type so that the same
// code runs on game objects in the kernel and on stand-ins in tests and benchmarks.
//
// Access must provide:
//   TRect Bounds(Obj*)                  world bounds of the object
//   bool Mutual(Obj*)                   its current slide asks for mutual answers
//   int32_t IDClass(Obj*)
//   void DoCollision(Obj* Target, Obj* Hitter)   score a further hit of a ball
//   void ClearScratch(); void AddScratch(Obj*)   the shared object list
//   void Answer(Obj* O, const TRect& U)          O->Move(1, U, shared list)
#pragma once

#include <cstdint>

#include "engine/core/orders.h"
#include "platform/rect.h"

inline bool IsBallClass(int32_t IDClass) {
  return (IDClass >= 62 && IDClass <= 67) || IDClass == 69;
}

template <class Obj, class Access>
void ResolveCollisionRequests(TListAskMoveOf<Obj>& Pool, Access& A) {
  if (Pool.UsedCount == 0) return;
  const auto Usable = [](const TAskMoveOf<Obj>& R) {
    return R.Asker != nullptr && R.Other != nullptr && R.Active;
  };

  // One-sided requests: each asker is told once, with the union of everything it touched and
  // the first touched object as the list.
  for (int32_t I = 0; I < Pool.UsedCount; ++I) {
    TAskMoveOf<Obj>& R = *Pool.GetItem(I);
    if (!Usable(R) || A.Mutual(R.Other)) continue;
    Obj* const Asker = R.Asker;
    TRect U{};
    A.ClearScratch();
    UnionRect(U, U, A.Bounds(R.Other));
    A.AddScratch(R.Other);
    const bool Ball = IsBallClass(A.IDClass(Asker));
    for (int32_t J = I + 1; J < Pool.Count(); ++J) {
      TAskMoveOf<Obj>& Q = *Pool.GetItem(J);
      if (!Usable(Q) || Q.Asker != Asker || A.Mutual(Q.Other)) continue;
      UnionRect(U, U, A.Bounds(Q.Other));
      if (Ball) A.DoCollision(Q.Other, Asker);
      Q.Active = false;
    }
    R.Active = false;
    A.Answer(Asker, U);
    A.ClearScratch();
  }

  // Mutual requests: both objects are told, and a pair reported by both is answered once.
  for (int32_t I = 0; I < Pool.Count(); ++I) {
    TAskMoveOf<Obj>& R = *Pool.GetItem(I);
    if (!Usable(R) || !A.Mutual(R.Other)) continue;
    Obj* const Asker = R.Asker;
    Obj* const Other = R.Other;
    const TRect BA = A.Bounds(Asker);
    const TRect BB = A.Bounds(Other);
    TRect U{};
    UnionRect(U, TRect{}, BB);
    A.ClearScratch();
    A.AddScratch(Other);
    A.Answer(Asker, U);
    UnionRect(U, TRect{}, BA);
    A.ClearScratch();
    A.AddScratch(Asker);
    A.Answer(Other, U);
    A.ClearScratch();
    R.Active = false;
    for (int32_t J = I + 1; J < Pool.Count(); ++J) {
      TAskMoveOf<Obj>& Q = *Pool.GetItem(J);
      if ((Q.Asker == Asker && Q.Other == Other) || (Q.Asker == Other && Q.Other == Asker))
        Q.Active = false;
    }
  }

  Pool.Reset();
}
