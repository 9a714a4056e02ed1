/*
 * Runs the ball's order in two passes through a TBallStep that lives for one MoveBall call. Pass 0
 * advances the timers and turning, then asks overlapped objects for a collision; the ball moves
 * and bounces off the field edges only when no such object is found. Pass 1 receives the touched
 * objects, reflects the ball and applies paddle and special block effects. Both passes end with
 * the test for a lost ball. The ball leaves the map before its position changes and is placed back
 * afterwards, and the neighbour list is the shared scratch list, so calls that may touch either
 * need care.
 */
#include "engine/core/ball.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_orders.h"
#include "engine/core/object_tuning.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

namespace {

using namespace ObjectKind;

int32_t Rnd(double V) { return static_cast<int32_t>(plat::Round(V)); }
int32_t TruncI(double V) { return static_cast<int32_t>(plat::Trunc(V)); }
bool Has(const TGPObject* O, uint32_t Flag) { return (O->KindFlags & Flag) != 0; }
void Set(TGPObject* O, uint32_t Flag) { O->SetKind(static_cast<int32_t>(Flag)); }
void Unset(TGPObject* O, uint32_t Flags) { O->SetKind(-static_cast<int32_t>(Flags)); }

// Toughness 256 marks a brick that neither the area ball's blast nor the piercing ball treats as
// destructible.
bool IsDestructibleBrick(const TGPObject* O) { return IsBrickClass(O->IDClass) && O->Toughness != 256; }

// Uses the full pattern size, so it can differ from the centre of GetBoundsRect, which the paddle
// code uses.
TPoint CentreOf(const TGPObject* O) { return {O->GetX() + O->PatternWidth / 2, O->GetY() + O->PatternHeight / 2}; }

// The mode timer kept in the class description's AddParamInt1: low 16 bits (signed) the
// duration, high 16 bits the elapsed ticks.
struct TClassTimer {
  TGPGeneralObject* D;
  // The signed cast makes a stored duration of 0x8000 or more negative, which ends the mode at
  // once. For example 0x00030064 reads as duration 100 with 3 ticks elapsed.
  int32_t L() const { return static_cast<int16_t>(D->AddParamInt1 & 0xFFFF); }
  int32_t H() const { return static_cast<int32_t>(static_cast<uint32_t>(D->AddParamInt1) >> 16); }
  // Replaces only the high half, so the configured duration survives. The count belongs to the
  // description, so every object pointing at the same description advances the same count.
  void SetH(int32_t H) {
    D->AddParamInt1 = static_cast<int32_t>((static_cast<uint32_t>(H & 0xFFFF) << 16) |
                                           (static_cast<uint32_t>(D->AddParamInt1) & 0xFFFFu));
  }
};

struct TBallStep {
  TGPObject* Ball;
  TGPKernel* K;
  TGPMap* M;
  // Heading from the overlap towards the ball's centre, set by AnswerCollisions; -1 means the two
  // centres coincide and there is no side to reflect from.
  int32_t ContactSide = -1;
  // Set by BounceOffEdges when an edge was hit, and read at the end of MoveBall to start
  // UnstickStep.
  bool Unstick = false;

  // Runs in both passes, so each MoveBall call counts one. It uses the same counter and limit as
  // curve, drift and spin, which is why the code starting a curve or a spin first checks that the
  // ball is not steady.
  void SteadyTimer() {
    if (!Has(Ball, Steady)) return;
    if (Ball->BehaviourLimit > static_cast<int32_t>(Ball->BehaviourCounter)) {
      ++Ball->BehaviourCounter;
    } else {
      Unset(Ball, Steady);
    }
  }

  void MinimumSpeed() {
    if (Ball->FixedMinSpeed <= 0) Ball->SetDGCMinSpeed(3.0);
    if (Ball->FixedSpeed >= Ball->FixedMinSpeed) return;
    // A slow ball may stay under the minimum speed and is only restarted when it has stopped; any
    // other ball is lifted to the minimum.
    if (Has(Ball, Slow)) {
      if (Ball->FixedSpeed <= 0) Ball->SetDGCSpeed(Ball->GetDGCMinSpeed());
    } else {
      Ball->SetDGCSpeed(Ball->GetDGCMinSpeed());
      Ball->Accelerate();
    }
  }

  void KindTimers() {
    TGPGeneralObject* D = Ball->ClassDescription;
    if (D == nullptr) return;
    const double F = SpeedupFactor();
    const int32_t C = Ball->IDClass;
    // These three ball classes are temporary and fall back to BallClasses[0]. The factor shortens
    // them but lengthens slow and reversed below: with duration 600 and factor 1.5 the class lasts
    // 400 counts, the slow mode 900.
    if (C == BallClasses[1] || C == BallClasses[2] || C == BallClasses[3]) {
      TClassTimer T{D};
      if (T.H() < T.L() / F) {
        T.SetH(T.H() + 1);
      } else {
        // The row is saved and restored so that the class change keeps the row being drawn.
        const int32_t Row = Ball->AnimationRow;
        Ball->SetIDClass(BallClasses[0]);
        Ball->SetAnimationRow(Row);
        // T still points at the description read at the top, so the reset lands on the count that
        // ran out.
        T.SetH(0);
      }
    }
    if (Has(Ball, Slow) || Has(Ball, Reversed)) {
      TClassTimer T{D};
      if (T.H() < T.L() * F) {
        T.SetH(T.H() + 1);
      } else {
        Unset(Ball, Slow | Reversed);
        T.SetH(0);
      }
    }
  }

  // Turning calls this after it has turned the heading, so the call that clears the flag has
  // turned too: a limit of 30 gives 31 turns.
  void StructureTimer(uint32_t Flag) {
    if (Ball->BehaviourLimit > static_cast<int32_t>(Ball->BehaviourCounter)) {
      ++Ball->BehaviourCounter;
    } else {
      Unset(Ball, Flag);
    }
  }

  // At most one mode turns the ball per call, with Curve first. Curve reads an unsigned step from
  // the top byte, because the low word of its parameter holds the block's action code; Drift and
  // Spin read a signed step from the low word.
  void Turning() {
    const int32_t P = Ball->SlideBehaviourParam();
    if (Has(Ball, Curve)) {
      Ball->SetDGCDirection(Ball->DGCDirection + static_cast<int32_t>((static_cast<uint32_t>(P) >> 24) & 0xFF));
      StructureTimer(Curve);
    } else if (Has(Ball, Drift)) {
      Ball->SetDGCDirection(Ball->DGCDirection + static_cast<int16_t>(P & 0xFFFF));
      StructureTimer(Drift);
    } else if (Has(Ball, Spin)) {
      Ball->SetDGCDirection(Ball->DGCDirection + static_cast<int16_t>(P & 0xFFFF));
      StructureTimer(Spin);
    }
  }

  // Filters the map neighbours in place down to the objects the ball must answer to. A true result
  // keeps MoveBall from stepping, so the ball waits where it is for pass 1.
  bool QueueCollisions(bool Ask) {
    TListGPObject& L = ScratchList();
    L.Clear();
    if (M != nullptr) M->GetNeighbours(&L, Ball);
    const TRect B = Ball->GetBoundsRect();
    const TPoint C = CentreOf(Ball);
    const bool Area = Ball->IDClass == BallClasses[1];
    int32_t Radius = 50;
    if (Area && Ball->ClassDescription != nullptr && Ball->ClassDescription->AddParamInt2 > 0)
      Radius = Ball->ClassDescription->AddParamInt2;
    int32_t I = 0;
    while (I < L.Count()) {
      TGPObject* E = L[I];
      const int32_t EC = E->IDClass;
      bool Drop = E == Ball || IsBallClass(EC);
      if (!Drop) {
        // Classes the ball flies through. The next test makes an exception for special blocks
        // whose default order is 4, the moving ones; 68 is the only special block among the
        // numbers listed here.
        const bool Passable = (EC >= 4 && EC <= 11) || (EC >= 42 && EC <= 61) || EC == 68 || EC == 70 ||
                              (EC >= 91 && EC <= 99) || (EC >= 120 && EC <= 130) || (EC >= 157 && EC <= 166) ||
                              E->SlideCondition() == 3;
        if (Passable && !(IsSpecialBlockClass(EC) && E->GetOrdDefault() == 4)) Drop = true;
      }
      // The blast is applied before the overlap test, so it reaches bricks the ball does not
      // touch. With the default radius a brick whose centre is 30 right and 40 down lies at
      // distance 50 and is still hit.
      if (!Drop && Area && IsDestructibleBrick(E)) {
        const TPoint EP = CentreOf(E);
        const double Dist = std::hypot(static_cast<double>(EP.X - C.X), static_cast<double>(EP.Y - C.Y));
        if (Dist <= Radius) {
          E->SetParam(100, 1);
          // Restarting a running shake applies the last hit's damage, which may destroy it.
          if (E->IsPooled()) {
            Drop = true;
          } else {
            E->SetHitter(Ball);
          }
        }
      }
      if (!Drop) {
        TRect EB = E->GetBoundsRect();
        TRect Overlap;
        // A wall is dropped even when it overlaps, so walls alone do not stop the ball from moving
        // in pass 0.
        if (IntersectRect(Overlap, EB, B) && !IsWallClass(EC)) {
          if (Ask) Ball->AskMove(E, EB, B);
        } else {
          Drop = true;
        }
      }
      if (Drop) {
        // Deleting moves the next entry into this index, so the index advances only when an entry
        // is kept.
        L.Delete(I);
      } else {
        ++I;
      }
    }
    return !L.IsEmpty();
  }

  // Curve is left running, so a curving ball keeps turning after a bounce until its time is up.
  void ClearTurning() { Unset(Ball, Drift | Spin); }

  // Handles one edge per call, the sides before top and bottom. Bounds.Left serves as the margin
  // on both sides: with a field 640 wide, a pattern of 20 and a margin of 3, X = 625 reaches 642
  // and is set back to 623.
  void BounceOffEdges() {
    if (M == nullptr) return;
    const TRect R = Ball->Bounds;
    const int32_t F = M->PixelWidth;
    const int32_t G = M->PixelHeight;
    const int32_t X = Ball->GetX();
    const int32_t Y = Ball->GetY();
    if (X + R.Left < 0) {
      Ball->SetX(-R.Left);
      ClearTurning();
      Ball->ReflectX();
      PlayBallSound(Ball, 1);
    } else if (X + Ball->PatternWidth - R.Left > F) {
      Ball->SetX(F - Ball->PatternWidth + R.Left);
      ClearTurning();
      Ball->ReflectX();
      PlayBallSound(Ball, 1);
    } else if (Y + R.Top < 0) {
      ClearTurning();
      Ball->ReflectY();
      Ball->SetY(-R.Top);
      PlayBallSound(Ball, 0);
    } else if (FlipFlag && Y + Ball->PatternHeight - R.Top > G) {
      ClearTurning();
      Ball->ReflectY();
      // The safety floor replaces the loss of the ball, as BottomTest returns at once under the
      // same flag. The ball's lower edge is put 10 pixels above the base line, clear of the
      // trigger 10 pixels below it.
      PlayBallSound(Ball, 0);
    } else if ((M->KindFlags & SafetyFloorFlag) != 0 && !FlipFlag && Y + Ball->PatternHeight > BaseLineY + 10) {
      Ball->SetY(BaseLineY - Ball->PatternHeight - 10);
      ClearTurning();
      Ball->ReflectY();
      if (auto* Ph = dynamic_cast<TGPSprite*>(K->AllocStructure(1, K, 1, false, nullptr))) {
        Ph->SetParam(6, 1);
        Ph->SetAttachMode(Ball, 3);
      }
      DoCollision(Ball, Ball);
    } else {
      // Nothing was hit, so leave before Unstick is set.
      return;
    }
    Unstick = true;
  }

  void BounceOffPaddle(TGPObject* Paddle) {
    if (!IsPaddleClass(Paddle->IDClass)) return;
    const TRect P = Paddle->GetBoundsRect();
    const TRect B = Ball->GetBoundsRect();
    // A zero size becomes 1 because both sizes are divisors below.
    const int32_t W = P.Right - P.Left != 0 ? P.Right - P.Left : 1;
    const int32_t H = P.Bottom - P.Top != 0 ? P.Bottom - P.Top : 1;
    const TPoint PC = RectCentre(P);
    const TPoint BC = RectCentre(B);
    // D is positive when the ball is left of the paddle's centre, E when it is below it.
    const int32_t D = PC.X - BC.X;
    const int32_t E = BC.Y - PC.Y;
    if (Ball->IDClass != BallClasses[3]) Unset(Ball, SuperSpeed);
    WorldTuning.FireReady = false;

    if (Ball->BehaviourState == 0 && Has(Paddle, PaddleCatch)) {
      // The catch area is the paddle's bounds raised by 10 pixels and cut by 5 at each end, so a
      // ball that only meets the paddle's end bounces instead.
      TRect C = Paddle->Bounds;
      OffsetRect(C, Paddle->GetX(), Paddle->GetY() - 10);
      C.Left += 5;
      C.Right -= 5;
      TRect Overlap;
      if (IntersectRect(Overlap, C, B)) {
        Ball->CancelOrder();
        Paddle->KindFlags &= ~Carrying;
        Ball->Parent = Paddle;
        // MoveBall does not put a held ball back into the map.
        Set(Ball, Held);
        const int32_t Row = Ball->AnimationRow;
        Ball->SetSlideIndex(2);
        Ball->SetAnimationRow(Row);
        ScratchList().Clear();
        return;
      }
    }

    const bool Rev = Has(Ball, Reversed);
    // While a prize mirrors the field's reading, the paddle's face as drawn reads as its
    // underside and the other way round, and a paddle on its line no longer reads as on it:
    // every return was a plain mirror image, so the player could not steer the ball at all
    // and a level ended only by chance. The paddle is met as it is drawn.
    int32_t S = ContactSide;
    if (FlipFlag && (S == 64 || S == 192)) S = 256 - S;
    const bool OnBase = Paddle->GetStoredY() == BaseLineY;
    if (Has(Paddle, PaddleRaised) && !OnBase) {
      if (S == 192) {
        const int32_t T = TruncI(80.0 * D / W);
        Ball->SetDGCDirection(Rev ? 192 + T : 192 - T);
      } else {
        Ball->SetDGCDirection(S);
      }
      if (std::fabs(Paddle->GetDGCVelocityY()) > Paddle->GetDGCMaxSpeed() / 3 && WorldTuning.Difficulty != 3)
        Set(Ball, SuperSpeed);
      Ball->Accelerate();
    } else if (S == 192) {
      if (OnBase) {
        // The hit position steers the ball. With a paddle 100 wide and the ball 25 left of centre,
        // T is 25 and the heading 167, up and to the left; a reversed ball gets 217, up and to the
        // right.
        const int32_t T = TruncI(100.0 * D / W);
        Ball->SetDGCDirection(Rev ? 192 + T : 192 - T);
      }
    } else if (S == 64) {
      if (OnBase) {
        const int32_t T = TruncI(64.0 * D / W);
        Ball->SetDGCDirection(Rev ? 64 + T : 64 - T);
      }
      Set(Ball, SuperSpeed);
    } else if (S == 0) {
      if (OnBase) {
        const int32_t T = TruncI(32.0 * E / H);
        // The mask wraps a negative angle into the byte range: -16 becomes 240.
        Ball->SetDGCDirection((Rev ? -T : T) & 255);
      }
      // Extra speed is given only when the paddle was moving towards the side the ball is on.
      if (Paddle->GetDGCVelocityX() > 0) Set(Ball, SuperSpeed);
    } else if (S == 128) {
      if (OnBase) {
        const int32_t T = TruncI(32.0 * E / H);
        Ball->SetDGCDirection((Rev ? 128 - T : 128 + T) & 255);
      }
      if (Paddle->GetDGCVelocityX() < 0) Set(Ball, SuperSpeed);
    } else {
      Ball->SetDGCDirection(S);
    }

    if (!Has(Ball, Steady) && std::fabs(Paddle->GetDGCVelocityX()) > PaddleSpeedLimit / 1.8 / SpinFactor()) {
      const int32_t Turn = D >= 0 ? 2 : -2;
      const uint32_t Param = static_cast<uint32_t>(Ball->SlideBehaviourParam());
      // Only the low word changes. A turn of -2 is stored as 0xFFFE and Turning reads it back
      // through a signed 16-bit cast.
      Ball->SetSlideBehaviourParam(static_cast<int32_t>((Param & 0xFFFF0000u) | (static_cast<uint32_t>(Turn) & 0xFFFFu)));
      Set(Ball, Spin);
      Ball->BehaviourCounter = 0;
      Ball->BehaviourLimit = 30;
      PlayBallSound(Ball, 2);
    }
    Ball->Accelerate();
    Ball->StepX();
    Ball->StepY();
    ++WorldTuning.PaddleHits;
  }

  // The low word of the block's slide parameter picks the action, and zero skips everything
  // including the extra effects. For a curve, 0x041E0002 means action 2, limit 30 and a step of 4
  // per call.
  void SpecialBlock(TGPObject* Target) {
    const int32_t C = Target->IDClass;
    if (!(IsSpecialBlockClass(C) || IsWallClass(C))) return;
    const int32_t P = Target->SlideBehaviourParam();
    if (P == 0) return;
    const auto VectorLength = [&] { return std::hypot(Ball->GetDGCVelocityX(), Ball->GetDGCVelocityY()); };
    switch (P & 0xFFFF) {
      case 2:
        if (!Has(Ball, Steady)) {
          Ball->BehaviourCounter = 0;
          Ball->BehaviourLimit = static_cast<int16_t>((static_cast<uint32_t>(P) >> 16) & 0xFF);
          Ball->SetSlideBehaviourParam(P);
          Set(Ball, Curve);
        }
        break;
      case 3:
        Ball->SetSpeedValue(VectorLength());
        // The spread runs from -9.9 to 4.9, so the ball leaves roughly straight down, at 54 to 69.
        Ball->SetDGCDirection(64 + Rnd(RandomSpread(100, 10)));
        break;
      case 4:
        Ball->SetSpeedValue(VectorLength());
        Ball->SetDGCDirection(256);
        break;
      default:
        break;
    }
    const int32_t Extra = Target->ClassDescription != nullptr ? Target->ClassDescription->AddParamInt1 : 0;
    if (Extra == 5) {
      Ball->Accelerate();
    } else if (Extra == 6) {
      Set(Ball, SuperSpeed);
      Ball->Accelerate();
      PlayBallSound(Ball, 2);
    }
    Ball->StepX();
    Ball->StepY();
  }

  void AnswerCollisions(const TRect& Rect, TListGPObject* List) {
    if (List == nullptr || List->IsEmpty()) return;
    const TRect B = Ball->GetBoundsRect();
    TRect I;
    // The answer is skipped when the ball no longer overlaps the area of the touched objects.
    if (!IntersectRect(I, B, Rect)) return;
    ContactSide = GetTargetAngle(I, B);
    ClearTurning();
    const int32_t N = List->Count();
    for (int32_t J = 0; J < N; ++J) {
      // A catch or a script may have emptied the list or released what it held.
      if (J >= List->Count() || Ball->IsPooled()) break;
      TGPObject* Target = (*List)[J];
      if (Target == nullptr || Target->IsPooled()) continue;
      // A piercing ball keeps its heading through destructible bricks, and further down it is
      // neither accelerated nor pushed out of the touched area.
      const bool Piercing = Ball->IDClass == BallClasses[2];
      if (!(Piercing && IsDestructibleBrick(Target))) {
        // Without a contact side the ball is backed out one step and its motion reversed on both
        // axes.
        if (ContactSide == -1) {
          Ball->StepBackX();
          Ball->StepBackY();
          Ball->ReflectX();
          Ball->ReflectY();
        } else {
          Ball->SetDGCDirection(ReflectFromSide(ContactSide, Ball->DGCDirection));
        }
      }
      DoCollision(Target, Ball);
      // The collision may have released the ball, so it must not be moved after this.
      if (Ball->IsPooled()) break;
      if (ContactSide != -1) BounceOffPaddle(Target);
      SpecialBlock(Target);
      // A small random turn of -4 to 2 keeps bounces from repeating exactly; the paddle is left
      // out so that its return stays under the player's control.
      if (!IsPaddleClass(Target->IDClass)) Ball->SetDGCDirection(Ball->DGCDirection + Rnd(RandomSpread(40, 10)));
      if (!Piercing) Ball->Accelerate();
      Ball->StepX();
      Ball->StepY();
      if (!Piercing) {
        // Up to three more steps try to carry the ball clear of the touched area, so that the next
        // tick does not answer the same contact again.
        for (int32_t K2 = 0; K2 < 3; ++K2) {
          TRect O;
          if (!IntersectRect(O, Ball->GetBoundsRect(), Rect)) break;
          Ball->StepX();
          Ball->StepY();
        }
      }
    }
    ScratchList().Clear();
  }

  // True when the behaviour must stop (the ball was lost).
  bool BottomTest() {
    if (M != nullptr && (M->KindFlags & SafetyFloorFlag) != 0) return false;
    const int32_t T = FlipFlag ? MirrorHeight - Ball->GetY() + 20 : Ball->GetY() + Ball->PatternHeight;
    if (T <= BaseLineY + 15) return false;
    Ball->SetKind(ClearAll);
    // Other objects can run this behaviour too; below the line they lose their flags but not a
    // life.
    if (!IsBallClass(Ball->IDClass)) return false;
    int32_t Remaining = 0;
    if (TGPNation* N = K->NationByKey(NationKeys[4])) {
      for (TGPObject* O : N->NationObjects)
        if (O->IDClass != 69 && !O->Dead) ++Remaining;
    }
    // The falling ball is not marked dead yet, so it counts itself: 2 means another ball is still
    // in play and only this one dies, while 1 ends the life.
    if (Remaining > 1) {
      Ball->CancelOrder();
      DoCollision(Ball, Ball);
      Ball->SetDead(true);
    } else {
      TGPObject::StopEmitterSoundOf(K->Selection);
      Ball->DoCarrion();
      K->EndLife();
    }
    return true;
  }

  // Changes the heading after an edge bounce so the ball does not repeat the same path. Near-level
  // headings turn by a fixed 6 towards down, 128 to 122 and 0 to 6; the others turn at random.
  // Rightward headings are tested against both 256 and 0 because IsNearHeading does not wrap.
  void UnstickStep() {
    const int32_t D = Ball->DGCDirection;
    int32_t NewD;
    if (IsNearHeading(64, D)) {
      NewD = D + Rnd(RandomSpread(80, 10));
    } else if (IsNearHeading(192, D)) {
      NewD = D + Rnd(RandomSpread(60, 10));
    } else if (IsNearHeading(128, D)) {
      NewD = D - 6;
    } else if (IsNearHeading(256, D) || IsNearHeading(0, D)) {
      NewD = D + 6;
    } else {
      NewD = D + Rnd(RandomSpread(40, 10));
    }
    Ball->SetDGCDirection(NewD);
    Ball->Accelerate();
  }
};

}  // namespace

// A side within 9 of a diagonal counts as a corner and sends the ball straight out along it.
// Otherwise the heading is mirrored: side 192 with heading 32, down and right, gives 384 - 32 -
// 128 = 224, up and right.
int32_t ReflectFromSide(int32_t S, int32_t H) {
  for (int32_t A : {160, 224, 32, 96})
    if (IsNearHeading(A, S)) return S;
  return (2 * S - H - 128) & 255;
}

void PlayBallSound(TGPObject* Ball, int32_t Index) {
  if (Ball == nullptr || Ball->Kernel == nullptr) return;
  Ball->Kernel->Commands.PutSound(Index, Ball, Ball->GetX() + Ball->PatternWidth / 2,
                                  Ball->GetY() + Ball->PatternHeight / 2, 1, 0, 1);
}

void MoveBall(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List) {
  if (Obj == nullptr || Obj->Kernel == nullptr) return;
  TBallStep S{Obj, Obj->Kernel, Obj->Kernel->Map};
  if (Pass == 0) {
    S.SteadyTimer();
    S.MinimumSpeed();
    S.KindTimers();
    S.Turning();
    if (!S.QueueCollisions(true)) {
      // The ball must leave its map cells before its position changes, and is listed again from
      // the new one.
      if (S.M != nullptr) S.M->RemoveObject(Obj);
      Obj->StepX();
      Obj->StepY();
      S.BounceOffEdges();
      if (S.M != nullptr) S.M->PlaceObject(nullptr, Obj);
    }
  } else {
    S.SteadyTimer();
    if (S.M != nullptr) S.M->RemoveObject(Obj);
    S.AnswerCollisions(Rect, List);
    // A ball released during the answer must not be placed back into the map.
    if (Obj->IsPooled()) return;
    if (S.M != nullptr && (Obj->KindFlags & Held) == 0) S.M->PlaceObject(nullptr, Obj);
  }
  if (Obj->IsPooled()) return;
  if (S.BottomTest()) return;
  if (S.Unstick) S.UnstickStep();
}
