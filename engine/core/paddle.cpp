/*
 * Moves the paddle for one tick of its current order. MovePaddle takes the input steps out of the
 * order, InputStep turns them into velocity within the field's limits, and StepX and StepY apply
 * it. Touches then leaves the objects the paddle overlaps in the shared ScratchList, and
 * MovePaddle reads that same list to push the paddle back out. Started and Phase live in the
 * order, so they carry state between ticks: a tick that finds Started at 0 handles fresh input,
 * later ones coast until Phase runs out.
 */
#include "engine/core/paddle.h"

#include <cmath>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/core/object_tuning.h"
#include "engine/core/orders.h"
#include "engine/resources/general_object.h"

namespace {

using namespace ObjectKind;

bool Has(const TGPObject* O, uint32_t Flag) { return (O->KindFlags & Flag) != 0; }

void StopSound(TGPObject* O) { O->StopEmitterSound(); }

struct TPaddleStep {
  TGPObject* P;
  TOrder* O;
  TGPMap* M;
  int32_t DX = 0;
  int32_t DY = 0;
  double VX = 0;
  double VY = 0;

  int32_t FieldWidth() const { return M != nullptr ? M->PixelWidth : 0; }
  // Slow is tested first, so it wins when both flags are set. An acceleration of 2 becomes 9 when
  // fast and about 0.44 when slow.
  double Factor() const {
    if (Has(P, PaddleSlow)) return 1.0 / 4.5;
    if (Has(P, PaddleFast)) return 4.5;
    return 1.0;
  }
  bool MouseSource() const { return O->Param3 == 2; }

  void AxisDown() { VY = P->GetDGCVelocityY() + P->GetAcceleration() * Factor(); }
  // Upward speed is tested before accelerating, so it can pass 8 once: at 7.5 with an acceleration
  // of 1 it reaches 8.5 and then stays there.
  void AxisUp() {
    if (-P->GetDGCVelocityY() < 8.0) VY = P->GetDGCVelocityY() - P->GetAcceleration() * Factor();
  }
  // For the mouse source VX was already filled by InputStep and is only scaled; other sources
  // build up speed from the stored velocity.
  void AxisRight() {
    VX = MouseSource() ? VX * Factor() : P->GetDGCVelocityX() + P->GetAcceleration() * Factor();
  }
  void AxisLeft() {
    VX = MouseSource() ? VX * Factor() : P->GetDGCVelocityX() - P->GetAcceleration() * Factor();
  }

  // Judges the impact by the velocity still stored from the previous tick, so it has to run before
  // InputStep writes the new VX of 0 back.
  void EdgeStrike() {
    if (std::fabs(P->GetDGCVelocityX()) > P->GetDGCSpeed()) {
      PlayPaddleSound(P, 7);
      P->SetParam(100, 1);
    }
  }

  // The paddle's own line and limits are kept on its stored (drawn) position: while a prize
  // mirrors the field's reading, the mirrored Y of a paddle on its line lies above the line,
  // so the paddle jumped to the top limit and back on every tick, and a ball that met it at
  // the top was held there for good.
  void InputStep() {
    // Bounds are offsets from X. With Left 4, Right 60 and a field 640 wide, X may run from -4 to
    // 580, which puts the bounds exactly on the edges.
    const TRect L = P->Bounds;
    const int32_t F = FieldWidth();
    const double A = P->GetAcceleration();
    const double S = P->GetDGCSpeed();
    const bool Raised = Has(P, PaddleRaised);
    VX = (MouseSource() && MouseControl) ? DX : P->GetDGCVelocityX();
    VY = P->GetDGCVelocityY();
    if (O->Started == 0) {
      if (Raised) {
        // A DY of 0 counts as down, so a raised paddle sinks back to the line when no upward step
        // arrives.
        if (DY >= 0) {
          if (P->GetStoredY() + VY < BaseLineY) {
            // The Axis methods add to the stored velocity, so a speed in the opposite direction is
            // dropped first and the turn starts from 0.
            if (P->GetDGCVelocityY() < 0) P->SetDGCVelocityY(0);
            AxisDown();
          } else {
            P->SetY(BaseLineY);
            VY = 0;
          }
        } else {
          if (P->GetStoredY() + VY > PaddleTopLimit) {
            if (P->GetDGCVelocityY() > 0) P->SetDGCVelocityY(0);
            AxisUp();
          } else {
            P->SetY(PaddleTopLimit);
            VY = 0;
            if (std::fabs(P->GetDGCVelocityY()) > S) {
              PlayPaddleSound(P, 8);
              P->SetParam(100, 1);
            }
          }
          P->DoReduceVelocity();
        }
      }
      if (DX > 0) {
        if (P->GetX() + VX + L.Left + (L.Right - L.Left) < F) {
          if (P->GetDGCVelocityX() < 0) P->SetDGCVelocityX(0);
          AxisRight();
        } else {
          EdgeStrike();
          P->SetX(F - (L.Right - L.Left) - L.Left);
          VX = 0;
        }
      } else if (DX < 0) {
        if (P->GetX() + VX + L.Left > 0) {
          if (P->GetDGCVelocityX() > 0) P->SetDGCVelocityX(0);
          AxisLeft();
        } else {
          EdgeStrike();
          P->SetX(-L.Left);
          VX = 0;
        }
      } else {
        VX = 0;
      }
      if (!Raised && P->GetStoredY() < BaseLineY) {
        VY = P->GetDGCVelocityY() + A;
        StopSound(P);
      }
    } else {
      // No fresh input: the paddle falls back to the line with its plain acceleration, without the
      // slow or fast factor.
      VY = P->GetDGCVelocityY() + A;
      if (P->GetStoredY() + VY < BaseLineY) {
        if (P->GetDGCVelocityY() < 0) P->SetDGCVelocityY(0);
        O->Phase = 2;
      } else {
        VY = 0;
        O->Phase = 0;
        P->SetY(BaseLineY);
      }
      // Glide puts Phase back to 2 on each coasting tick, so MovePaddle's countdown never ends the
      // order while the flag is set.
      if (Has(P, PaddleGlide)) O->Phase = 2;
    }
    // Checks again with the new velocity, since the tests above used the old one. With the line at
    // 500, Y 490, speed 8 and acceleration 4, 498 passes above but 502 is caught here and put on
    // the line.
    if (P->GetStoredY() + VY > BaseLineY) {
      P->SetY(BaseLineY);
      VY = 0;
      StopSound(P);
    } else if (P->GetStoredY() + VY < PaddleTopLimit) {
      P->SetY(PaddleTopLimit);
      VY = 0;
    }
    if (P->GetX() + VX + L.Left < 0) {
      P->SetX(-L.Left);
      VX = 0;
    } else if (P->GetX() + VX + L.Left + (L.Right - L.Left) > F) {
      P->SetX(F - (L.Right - L.Left) - L.Left);
      VX = 0;
    }
    P->SetDGCVelocityY(VY);
    P->SetDGCVelocityX(VX);
  }

  // Leaves the objects that really block the paddle in ScratchList, which MovePaddle walks
  // afterwards, so nothing in between may reuse that list.
  bool Touches() {
    TListGPObject& L = ScratchList();
    L.Clear();
    if (M != nullptr) M->GetNeighbours(&L, P);
    const TRect PB = P->GetBoundsRect();
    int32_t I = 0;
    while (I < L.Count()) {
      TGPObject* E = L[I];
      const int32_t C = E->IDClass;
      bool Drop = E == P || (C >= 1 && C <= 11) || (C >= 32 && C <= 61) || C == 68 || C == 70 ||
                  (C >= 91 && C <= 111) || (C >= 120 && C <= 130) || Has(E, Held) || Has(E, HeldRandom);
      TRect Overlap;
      if (!Drop && !IntersectRect(Overlap, E->GetBoundsRect(), PB)) Drop = true;
      // Comes after the overlap test, so an exit that is merely a neighbour does not end the
      // level.
      if (!Drop && C == 69) {
        // The exit: touching it ends the level (once: it is dead afterwards).
        if (P->Kernel != nullptr) {
          P->Kernel->Commands.PutFinishNations();
          P->Kernel->Commands.PutNextLevel();
        }
        E->SetDead(true);
        Drop = true;
      }
      if (Drop) {
        // The next entry moves into slot I, so the index stays.
        L.Delete(I);
      } else {
        ++I;
      }
    }
    return !L.IsEmpty();
  }
};

}  // namespace

void PlayPaddleSound(TGPObject* Paddle, int32_t Index) {
  if (Paddle == nullptr || Paddle->Kernel == nullptr) return;
  Paddle->Kernel->Commands.PutSound(Index, Paddle, Paddle->GetX() + Paddle->PatternWidth / 2,
                                    Paddle->GetY() + Paddle->PatternHeight / 2, 1, 0, 1);
}

void MovePaddle(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr || Obj->CurrentOrder == nullptr) return;
  TPaddleStep S{Obj, Obj->CurrentOrder, Obj->Kernel != nullptr ? Obj->Kernel->Map : CurrentMap};
  TOrder* O = S.O;

  // A frozen tick returns before the input is read and before Started is set, so the steps stay in
  // the order. With FreezeTicks at 100, counts 0 to 99 return and the next call lifts the flag and
  // moves.
  if (Has(Obj, PaddleFrozen)) {
    if (FreezeCounter < FreezeTicks) {
      if (O->Started == 0 && !Obj->Vibration.VibrationActive) Obj->SetParam(100, 1);
      ++FreezeCounter;
      return;
    }
    Obj->SetKind(-static_cast<int32_t>(PaddleFrozen));
  }

  if ((Has(Obj, PaddleReverseX) || Has(Obj, PaddleReverseY)) && Obj->ClassDescription != nullptr) {
    TGPGeneralObject* D = Obj->ClassDescription;
    // AddParamInt1 packs two values: the low word is the duration and the high word the ticks
    // already counted. 0x000300C8 means 3 of 200 and becomes 0x000400C8. A speedup factor of 2
    // shortens the 200 to 100. The counter sits in the class description, not in the paddle.
    const int32_t L = static_cast<int16_t>(D->AddParamInt1 & 0xFFFF);
    int32_t H = static_cast<int32_t>(static_cast<uint32_t>(D->AddParamInt1) >> 16);
    if (H < L / SpeedupFactor()) {
      ++H;
    } else {
      Obj->SetKind(-static_cast<int32_t>(PaddleReverseX | PaddleReverseY));
      H = 0;
    }
    D->AddParamInt1 = static_cast<int32_t>((static_cast<uint32_t>(H & 0xFFFF) << 16) |
                                           (static_cast<uint32_t>(D->AddParamInt1) & 0xFFFFu));
  }

  // The low word is read as signed, so 0xFFFB is a step of -5. Both parameters are then cleared so
  // that a step counts once.
  S.DX = static_cast<int16_t>(O->Param1 & 0xFFFF);
  S.DY = static_cast<int16_t>(O->Param2 & 0xFFFF);
  O->Param1 = 0;
  O->Param2 = 0;
  if (Has(Obj, PaddleReverseX)) S.DX = -S.DX;
  if (Has(Obj, PaddleReverseY)) S.DY = -S.DY;

  const double OldVX = Obj->GetDGCVelocityX();
  const double OldVY = Obj->GetDGCVelocityY();
  S.InputStep();

  // The paddle stays off the map until PlaceObject below, which enters it at its final position
  // after any pushing back.
  if (S.M != nullptr) S.M->RemoveObject(Obj);
  Obj->StepX();
  Obj->StepY();

  if (S.Touches()) {
    if (Obj->FixedVelocityX == 0 && Obj->FixedVelocityY == 0) {
      Obj->SetDGCVelocityX(OldVX);
      Obj->SetDGCVelocityY(OldVY);
    }
    // After a contact a paddle without fixed velocity sinks at 2 pixels per tick; one with fixed
    // velocity loses half its speed on both axes.
    if (Obj->FixedVelocityX == 0 && Obj->FixedVelocityY == 0) {
      Obj->SetDGCVelocityY(2.0);
    } else {
      Obj->SetDGCVelocityX(Obj->GetDGCVelocityX() / 2);
      Obj->SetDGCVelocityY(Obj->GetDGCVelocityY() / 2);
    }
    TListGPObject& Left = ScratchList();
    const int32_t Count = Left.Count();
    for (int32_t I = 0; I < Count; ++I) {
      TGPObject* E = Left[I];
      // A ball pushes the paddle back only if the paddle is raised, above its line and touching
      // nothing else.
      if (IsBallClass(E->IDClass) && !(Has(Obj, PaddleRaised) && Obj->GetStoredY() < BaseLineY && Count < 2)) continue;
      // At most two steps back for each object, stopping as soon as the two no longer overlap.
      for (int32_t Back = 0; Back < 2; ++Back) {
        TRect Overlap;
        if (!IntersectRect(Overlap, Obj->GetBoundsRect(), E->GetBoundsRect())) break;
        Obj->StepBackX();
        Obj->StepBackY();
      }
    }
    Left.Clear();
  }

  if (S.M != nullptr) S.M->PlaceObject(nullptr, Obj);

  if (O->Started != 0) {
    if (O->Phase < 1) {
      Obj->BehaviourState = 5;
      Obj->CancelOrder();
      Obj->SetDGCVelocityX(0);
      Obj->SetDGCVelocityY(0);
      StopSound(Obj);
    } else {
      --O->Phase;
    }
  }
  // CancelOrder may have changed the current order, so O is marked only while it is still the
  // current one.
  if (Obj->CurrentOrder == O) O->Started = 1;
}
