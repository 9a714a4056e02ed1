// The level flow and the per-tick rules of TGameRules (see game_rules.h): level start, the
// rules at the end of every tick, the level-end tests, new life, lost life, game over, the
// next level and the grouping of objects into nations.
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_orders.h"
#include "engine/core/object_tuning.h"
#include "engine/core/phantom.h"
#include "engine/core/prize_effects.h"
#include "engine/core/collision_pass.h"
#include "engine/interface/interface.h"
#include "engine/resources/class_lists.h"
#include "engine/media/sound.h"
#include "engine/resources/slides.h"
#include "engine/resources/sound_registry.h"
#include "game/game_rules.h"
#include "game/object_handlers.h"
#include "platform/delphi.h"

namespace {

using namespace ObjectKind;

// Nation keys by IDClass; -1 for classes that leave a nation's key alone.
int32_t NationKeyOfClass(int32_t C) {
  // The answer is an index into NationKeys, not the key itself. The tests run in order, so a class
  // that two of them accept takes the earlier index.
  if (IsBrickClass(C) || IsWallClass(C)) return 0;
  if (IsCapsuleClass(C)) return 1;
  if (IsSpecialBlockClass(C)) return 2;
  if (C == 1 || C == 2) return 3;
  if (IsBallClass(C)) return 4;
  if (IsShotClass(C)) return 5;
  if (IsSplinterClass(C)) return 6;
  return -1;
}

// Capsules not loaded ahead at level start.
bool SkipsPreHashing(int32_t C) {
  switch (C) {
    case 44: case 47: case 49: case 56: case 97: case 98: case 123: case 124: case 200: return true;
    default: return false;
  }
}

TGPObject* PaddleOf(TGPKernel& K) { return TGameRules::LivePaddle(K); }

// Indexes into NationKeys, in the order PlaceLevelObjects works through them. The paddle nation
// (3) comes before the balls (4), because a ball near the bottom is attached to the paddle just
// placed. Capsules (1) come before special blocks (2), because placing nation 1 empties both range
// lists and would wipe the special ranges if it ran second.
constexpr int32_t kPlaceOrder[6] = {3, 4, 0, 1, 2, 5};

// Holds a ball on the paddle at a random spot of its top. Attaching keeps the ball's offset
// from the paddle's bounds but places it from the paddle's corner, and a held ball is kept at
// that offset from the corner: without the bounds' inset put back, the ball would sit that
// inset left of its spot, off the end of a paddle drawn inside a wider picture.
void HoldOnPaddle(TGPObject* Ball, TGPObject* Paddle) {
  Ball->Parent = Paddle;
  Ball->SetKind(static_cast<int32_t>(HeldRandom));
  // With a Bounds.Left of 6, both the stored offset and the current X move right by 6. Changing X
  // alone would last only until the held ball is next placed from its offset.
  Ball->AttachOffsetX += Paddle->Bounds.Left;
  Ball->SetX(Ball->GetX() + Paddle->Bounds.Left);
}

// A next-level record still waiting in the queue (or in its second buffer): the exit gate
// queues the level end on its own.
bool NextLevelQueued(const TExecuteLine& Q) {
  // Walks the queue record by record: the low half of a record's first word is the command, and
  // RecordSize says how far the next record lies. A size of zero or less ends the walk, which
  // would otherwise never advance. The second buffer is searched by the same function calling
  // itself.
  for (int32_t Pos = 0; Pos < Q.EndPos && Pos < TExecuteLine::BufferWords;) {
    const uint32_t W = Q.Words()[Pos];
    if ((W & 0xFFFF) == TExecuteLine::cmdNextLevel && (W >> 16) == 0) return true;
    const int32_t Size = TExecuteLine::RecordSize(W);
    if (Size <= 0) break;
    Pos += Size;
  }
  return Q.GetSecond() != nullptr && NextLevelQueued(*Q.GetSecond());
}

// The level set's title: a short string at the start of the header's free area.
std::string LevelSetTitle(const TLevelStreamHeader& H) {
  // The first byte is the length and the text starts at the second. The length is cut to the bytes
  // that really follow, so a damaged header cannot make the copy read past the array.
  const size_t N = std::min<size_t>(H.Reserved[0], H.Reserved.size() - 1);
  return std::string(reinterpret_cast<const char*>(H.Reserved.data()) + 1, N);
}

}  // namespace

// Clears what the last level left, loads level Index, copies its limits into the rules, places its
// objects and only then sets the condition to Playing. An empty level set leads back to the menu
// and a failed load to Fatal, both before that point. MessageShown is true when the caller has
// already put a message up, and suppresses the opening one.
void TGameRules::StartLevel(int32_t Index, bool MessageShown) {
  if (K_.AttachedEffects != nullptr) K_.AttachedEffects->ReleaseAll();
  if (K_.Map != nullptr) {
    K_.Map->Clear();
    if ((K_.Map->KindFlags & SafetyFloorFlag) != 0) K_.Map->SetKind(-static_cast<int32_t>(SafetyFloorFlag));
  }
  if (K_.SoundState.SoundAvailable && K_.SoundRegistry != nullptr && K_.Sound != nullptr && !K_.SoundState.SoundEnabled)
    K_.SoundState.SoundEnabled = true;
  FlipFlag = 0;
  LevelEndQueued_ = false;

  const int32_t Count = K_.LevelStream != nullptr ? K_.LevelStream->GetLevelCount() : 0;
  if (Count <= 0) {
    // Nothing to play: the game goes back to the menu instead of standing still.
    Log("StartLevel", "the level set holds no levels");
    QuitToMainPanel(nullptr);
    return;
  }
  // KernelNextLevel passes the finished level's index plus one, so this is also what happens after
  // the last level: in a set of 20, index 20 becomes 0 and play goes on from the first.
  if (Index < 0 || Index >= Count) Index = 0;

  // The objects go while the old Level_ still exists, since PlaceNation attached them to that
  // level's entries. Selection is an unowned pointer to one of them and is dropped before anything
  // new is placed.
  if (TGPStructurePool* Pool = GetStructurePool(2)) Pool->Clear();
  if (K_.Nations) K_.Nations->ResetImages();

  K_.Selection = nullptr;
  Level_.reset();
  // An exception leaves Level_ null, so a throwing load and one that returns nothing meet in the
  // same test below.
  try {
    Level_ = K_.LevelStream->LoadLevel(Index);
  } catch (const std::exception& E) {
    Log("StartLevel", E.what());
  }
  if (!Level_) {
    Fatal(3, LevelSetFile_);
    return;
  }

  SetBaseLine(Level_->BaseLineY);
  FloorDuration = Level_->LimitB;
  FreezeTicks = Level_->LimitA;
  SetFieldValue(FieldCharge, 0);
  SetFieldValue(FieldLevel, Index);

  // The table is indexed from 0, so difficulty 1 reads pair 0 and anything above 6 reads pair 5.
  // PlaceNation clamps the same setting to 1..3 for its own use.
  const int32_t D = std::clamp(State_.Difficulty, 1, 6);
  State_.SpeedFactor = Level_->DifficultyPairs[static_cast<size_t>(D - 1)];
  // A level without speed factors plays at the class speeds.
  if (!(State_.SpeedFactor > 0.0) || !std::isfinite(State_.SpeedFactor)) State_.SpeedFactor = 1.0;
  WorldTuning.LevelSpeedFactor = State_.SpeedFactor;
  WorldTuning.Difficulty = State_.Difficulty;

  // Must run before the gauge is set up, because it works out CountTarget.
  PlaceLevelObjects();
  // The display's charge gauge fills up to the level's count target.
  if (FieldCharge != nullptr)
    if (auto* Gauge = dynamic_cast<TGPInterface*>(FieldCharge->Widget)) Gauge->SetMaxValue(CountTarget);

  if (K_.Map != nullptr && K_.Map->CellCount() > 0 && !Level_->Elements.empty())
    K_.Map->GetCell(0)->SetIDClass(Level_->Elements[0].IDClass);

  if (!MusicList_.empty()) {
    const std::string& Track = MusicList_[static_cast<size_t>(plat::Random(static_cast<int32_t>(MusicList_.size())))];
    // The kernel looks for the track in the music folder itself.
    if (K_.PlayMusic(Track, true, false)) K_.PollMusic();
  }

  // Closed but not freed: the next StartLevel asks the same object for its level count and data.
  // KernelDestroyGames is where it is freed.
  if (K_.LevelStream != nullptr) K_.LevelStream->CloseStream();
  K_.SetCondition(TConditionKernel::Playing);
  K_.OnPUSH = [this](TGPStructure* S) { KernelPUSH(S); };
  SetGameInProgress(true);
  if (Host_.LevelStarted) Host_.LevelStarted();

  if (!MessageShown) {
    if (Index == 0) {
      ShowGameMessage(3, 3, nullptr, nullptr, {LevelSetTitle(Header_), Level_->TextA});
    } else {
      ShowGameMessage(4, 3, nullptr, nullptr, {Level_->TextA});
    }
  }
}

void TGameRules::PlaceLevelObjects() {
  bool Any = false;
  // When no nation has an entry, nothing is placed and CountTarget keeps its earlier value.
  for (const TStructurNation& N : Level_->Nations.Nations) Any = Any || N.GetCount() > 0;
  if (!Any) return;
  for (int32_t Key : kPlaceOrder) PlaceNation(Key);
  CountTarget = Level_->LimitC > 0 ? Level_->LimitC : DefaultCountTarget;
}

// Makes one object for each level entry of the nation and sets it up according to Key, an index
// into NationKeys. Paddles, balls and bricks stay in play. Capsules, special blocks and shots are
// released again at once: they are made so that PreHashing can load them ahead, and the first two
// also leave a range for the later random draws.
void TGameRules::PlaceNation(int32_t Key) {
  TGPNation* N = K_.NationByKey(NationKeys[static_cast<size_t>(Key)]);
  if (N == nullptr) return;
  // The creation hook is off while the entries are placed, since each object gets its own entry's
  // record below. ApplyLevelTemplate would give it the first entry of its class instead. The hook
  // is put back at the end for objects made during play.
  N->OnObjectCreated = nullptr;
  const TStructurNation& Entries = Level_->Nations.GetNation(Key);
  const int32_t D = std::clamp(State_.Difficulty, 1, 3);
  if (Key == 1) {
    PrizeRanges.clear();
    SpecialRanges.clear();
  }
  if (Key == 2) {
    N->SetMaxObjects(-1);
    // The level gives percentages; they are scaled to the span of the random draw, so 25 becomes a
    // quarter of ChanceScale.
    PrizeChance = static_cast<int32_t>(plat::Round(ChanceScale * Level_->PrizeChance / 100.0));
    SpecialChance = static_cast<int32_t>(plat::Round(ChanceScale * Level_->SpawnChance / 100.0));
  }
  int32_t WeightSum = 0;
  if (Key == 1) {
    for (const auto& E : Entries.Objects) WeightSum += E->Weight;
    // Avoids a division by zero when no capsule has a weight; each range then comes out empty.
    if (WeightSum == 0) WeightSum = 1;
  }
  int32_t Bound = 0;
  bool First = true;
  TGPObject* Paddle = PaddleOf(K_);

  for (const auto& E : Entries.Objects) {
    TGPObject* O = N->SpawnObject(E->X, E->Y, E->IDClass, false, true);
    // A failed spawn leaves First set, so the nation's event bindings are added with the next
    // entry that succeeds.
    if (O == nullptr) continue;
    E->ApplyToObject(*O);
    E->Attach(*O);
    if (!(Key == 1 && SkipsPreHashing(E->IDClass))) O->PreHashing();
    switch (Key) {
      case 3:
        O->CancelOrder();
        if (E->Visible == 0) {
          K_.ReleaseStructure(2, O);
          break;
        }
        // Selection is what LivePaddle later compares against, and the local Paddle follows it.
        // Without this the balls placed next would find no paddle to be held on.
        if (E->IDClass == 1) {
          K_.Selection = O;
          Paddle = O;
          O->DoBirth();
          O->SetSlideIndex(1);
          if (O->AttachedEffects) O->AttachedEffects->OnAddItem = &TGameRules::OnSortEffectRocet;
          O->Rotate = 0;
          InitVibrationRecord(false, 0, 0, 0, 0.0, 0.0, 0, 3, O->Vibration);
        }
        break;
      case 4: {
        O->OnGPSplinterEvent = ObjectHandlers::BallSplinter;
        O->OnGPMove = ObjectHandlers::BallMove;
        if (First) {
          N->AddEventBinding(2, 0, {}, 4, 2, nullptr, ObjectHandlers::BallSplinter);
          N->AddEventBinding(2, 0, {}, 5, 2, ObjectHandlers::BallMove);
        }
        if (E->IDClass != kBallClass) {
          K_.ReleaseStructure(2, O);
          break;
        }
        const int32_t ViewH = K_.Map != nullptr ? K_.Map->ViewHeight : 0;
        // Only a ball in the lowest 100 units starts on the paddle: in a view 480 high, one at Y
        // 400 is held and one at Y 300 flies off at once. Without a paddle it flies wherever it
        // stands.
        if (O->GetY() > ViewH - 100 && Paddle != nullptr) {
          HoldOnPaddle(O, Paddle);
          O->SetSlideIndex(1);
        } else {
          O->SetDGCDirection(209);
          O->SetSlideIndex(1);
          if (K_.Map != nullptr) K_.Map->PlaceObject(nullptr, O);
        }
        break;
      }
      case 0:
        O->OnGPBeginVibration = ObjectHandlers::Nothing;
        O->OnGPEndVibration = ObjectHandlers::BrickHit;
        O->OnGPVibrationSwitch = ObjectHandlers::StuckCheck;
        if (First) N->AddEventBinding(2, 0, {}, 3, 2, ObjectHandlers::BrickHit);
        // A row past the end of the picture is pulled back to the last one: with a LinesWidth of
        // 4, row 6 becomes row 3.
        if (O->Slide != nullptr && O->AnimationRow >= O->Slide->LinesWidth) O->SetAnimationRow(O->Slide->LinesWidth - 1);
        break;
      case 1: {
        K_.ReleaseStructure(2, O);
        TPrizeRange R;
        R.Kind = 1;
        R.Low = Bound;
        // Weights are shared out as whole percents of their sum, each range starting where the one
        // before ended. Three weights of 1 give 33 percent each, so the ranges end near 33, 66 and
        // 99 percent of ChanceScale and the rounding remainder at the top belongs to no capsule.
        R.High = Bound + ((E->Weight * 100) / WeightSum) * ChanceScale / 100;
        R.Code = E->AddParamInt1;
        R.IDClass = E->IDClass;
        Bound = R.High;
        PrizeRanges.push_back(R);
        break;
      }
      case 2: {
        O->OnGPEndVibration = ObjectHandlers::BrickHit;
        O->Toughness += 2 * (D - 1);
        if (First) N->AddEventBinding(2, 0, {}, 3, 2, ObjectHandlers::BrickHit);
        K_.ReleaseStructure(2, O);
        TPrizeRange R;
        R.Kind = 2;
        R.Low = Bound;
        // Here a weight is a percentage in itself and is not divided by the sum: weights of 30 and
        // 20 together cover half of ChanceScale and leave the other half without a block.
        R.High = Bound + (ChanceScale * E->Weight) / 100;
        R.Code = E->AddParamInt1;
        R.IDClass = E->IDClass;
        Bound = R.High;
        SpecialRanges.push_back(R);
        break;
      }
      case 5: K_.ReleaseStructure(2, O); break;
      default: break;
    }
    First = false;
  }
  // At least two balls are allowed even when the level gives a lower limit. These limits are set
  // after the loop so that they govern play, not the placing of the entries.
  if (Key == 4) N->SetMaxObjects(std::max(Level_->NationFourLimit, 2));
  if (Key == 2) N->SetMaxObjects(Level_->NationTwoLimit);
  if (Key == 5) N->SetMaxObjects(Level_->NationFiveLimit);
  N->OnObjectCreated = [this](TGPNation* S, TGPObject* O) { ApplyLevelTemplate(S, O); };
}

// Gives an object created during play the properties of the level's first entry of the same class.
// The sender's key is first turned back into its index in NationKeys, because the level's nations
// are numbered by index. Letter capsules count as one class here, so any of them takes the first
// letter entry. With no match, the object's own placed record is applied if it has one.
void TGameRules::ApplyLevelTemplate(TGPNation* Sender, TGPObject* Obj) {
  if (!Level_ || Sender == nullptr || Obj == nullptr) return;
  int32_t Key = -1;
  for (size_t I = 0; I < NationKeys.size(); ++I)
    if (NationKeys[I] == Sender->Key) Key = static_cast<int32_t>(I);
  if (Key < 0) return;
  for (const TStructurNation& N : Level_->Nations.Nations) {
    if (N.Key != Key) continue;
    for (const auto& E : N.Objects) {
      if (E->IDClass == Obj->IDClass || (IsLetterCapsuleClass(E->IDClass) && IsLetterCapsuleClass(Obj->IDClass))) {
        E->ApplyToObject(*Obj);
        return;
      }
    }
  }
  if (Obj->PlacedRecord) Obj->PlacedRecord->ApplyToObject(*Obj);
}

// Called on each tick of play. Once the waiting period has been counted out, one draw decides
// whether a special block appears and a second which one; a class of -1 means none. The counter
// stands still while FlipFlag is set or the nation is full, so the wait resumes where it stopped.
void TGameRules::SpecialRoll() {
  if (FlipFlag) return;
  TGPNation* N = K_.NationByKey(NationKeys[2]);
  if (N == nullptr || !N->CanAddObject()) return;
  if (SpecialCounter_ < kSpecialPeriod) {
    ++SpecialCounter_;
    return;
  }
  SpecialCounter_ = 0;
  if (plat::Random(ChanceScale) >= SpecialChance) return;
  const int32_t C = FindRangeValue(plat::Random(ChanceScale));
  if (C == -1) return;
  const int32_t ViewW = K_.Map != nullptr ? K_.Map->ViewWidth : 576;
  // Made at the origin first: its pattern decides where it may stand.
  TGPObject* O = N->SpawnObject(0, 0, C, false, true);
  if (O == nullptr) return;
  // Spawning listed it in the cells at the origin; it is listed again where it stands.
  if (K_.Map != nullptr) K_.Map->RemoveObject(O);
  O->SetX(2 + plat::Random(ViewW - O->PatternWidth));
  // Keeps the block well above the paddle's line: with BaseLineY 440 and a pattern 20 high, Y
  // falls in 2..281.
  O->SetY(2 + plat::Random(BaseLineY - 140 - O->PatternHeight));
  O->DoBirth();
  O->SetSlideIndex(1);
  if (O->Vibration.VibrationActive) O->SetParam(111, 0);
  if (K_.Map != nullptr) K_.Map->PlaceObject(nullptr, O);
}

void TGameRules::KernelMove(TGPStructure* /*Sender*/) {
  if (K_.GetCondition() != TConditionKernel::Playing) return;
  SpecialRoll();

  if (K_.Map != nullptr && (K_.Map->KindFlags & SafetyFloorFlag) != 0) {
    if (FloorCounter < FloorDuration) {
      ++FloorCounter;
    } else {
      K_.Map->SetKind(-static_cast<int32_t>(SafetyFloorFlag));
    }
  }

  // KernelPUSH already tests for the end when a brick goes. This periodic test also catches a
  // level that runs out of bricks in another way, such as one that starts without any.
  if (ClearTestCounter < kClearTestPeriod) {
    ++ClearTestCounter;
  } else {
    ClearTestCounter = 0;
    if (!BricksLeft(nullptr)) LevelCleared();
  }

  if (GetFieldValue(FieldLife) <= 0 && K_.GetCondition() == TConditionKernel::Playing) LifeLost();

  TGPObject* P = PaddleOf(K_);
  // A paddle that carries something without the catching ability launches it by itself after a
  // delay. The delay shrinks by 50 ticks per difficulty step, so difficulty 3 and above wait 100
  // ticks less than difficulty 1. With PaddleCatch set there is no automatic launch.
  if (P != nullptr && (P->KindFlags & Carrying) != 0 && (P->KindFlags & PaddleCatch) == 0) {
    const int32_t T = kLaunchDelay - 50 * (std::clamp(State_.Difficulty, 1, 3) - 1);
    if (LaunchCounter < T) {
      ++LaunchCounter;
    } else {
      LaunchCounter = 0;
      P->LaunchAttached(true);
    }
  }
}

void TGameRules::KernelPUSH(TGPStructure* Sender) {
  auto* O = dynamic_cast<TGPObject*>(Sender);
  if (O == nullptr || !IsBrickClass(O->IDClass)) return;
  if (K_.GetCondition() == TConditionKernel::Playing) ++Stats_.BricksDestroyed;
  // The sender may still be listed in its nation, so it is left out of the count; otherwise the
  // last brick would keep the level open.
  if (!BricksLeft(Sender)) LevelCleared();
}

// Tells whether a brick still has to be destroyed. Walls do not count unless IsBrickClass accepts
// them, and neither do bricks with a Toughness of 256 or more, so a level can end with those
// standing. A missing brick nation also answers false, which ends the level.
bool TGameRules::BricksLeft(const TGPStructure* Ignore) const {
  TGPNation* N = nullptr;
  for (TGPNation* E : *K_.Nations)
    if (E->Key == NationKeys[0]) N = E;
  if (N == nullptr) return false;
  for (TGPObject* O : N->NationObjects)
    if (O != Ignore && O->IsLive() && IsBrickClass(O->IDClass) && O->Toughness < 256) return true;
  return false;
}

// Stricter than BricksLeft: a brick too tough to be required, or any object in the special block
// nation, is enough to answer false. LevelCleared takes CleanSheet from it.
bool TGameRules::OnlyWallsLeft() const {
  for (TGPNation* E : *K_.Nations) {
    if (E->Key == NationKeys[0]) {
      for (TGPObject* O : E->NationObjects)
        if (O->IsLive() && !IsWallClass(O->IDClass)) return false;
    } else if (E->Key == NationKeys[2]) {
      if (E->NationObjects.Count() > 0) return false;
    }
  }
  return true;
}

// Both KernelPUSH and KernelMove can get here for the same level, so LevelEndQueued_ lets the end
// through once and StartLevel clears it again. When the exit gate has queued the next level
// already, nothing is added. Otherwise CleanSheet is judged now, while the objects still exist,
// and finishing the nations is queued ahead of the level change.
void TGameRules::LevelCleared() {
  if (LevelEndQueued_ || K_.GetCondition() != TConditionKernel::Playing) return;
  LevelEndQueued_ = true;
  if (NextLevelQueued(K_.Commands)) return;
  CleanSheet = OnlyWallsLeft() ? 1 : 0;
  K_.Commands.PutFinishNations();
  K_.Commands.PutNextLevel();
}

void TGameRules::KernelNextLevel(TGPStructure* /*Sender*/) {
  if (TGPObject* P = PaddleOf(K_)) P->SetKind(ClearAll);
  // The index is read and the level scored before StartLevel, which overwrites the level field and
  // replaces Level_. ScoreLevel's answer tells StartLevel whether a message is already up.
  const int32_t L = GetFieldValue(FieldLevel);
  ++Stats_.LevelsCleared;
  const uint8_t Shown = ScoreLevel(L, false);
  StartLevel(L + 1, Shown != 0);
}

// Ends the wait that LifeLost began, and does nothing in any other condition. It makes a new
// paddle and one ball held on it; when the ball cannot be made, the paddle comes into play alone.
void TGameRules::KernelNewLife(TGPStructure* /*Sender*/) {
  if (K_.GetCondition() != TConditionKernel::WaitingLife) return;
  K_.SetCondition(TConditionKernel::Playing);
  TGPNation* PN = K_.NationByKey(NationKeys[3]);
  auto* P = PN != nullptr ? dynamic_cast<TGPObject*>(K_.AllocStructure(2, PN, 1, true, nullptr)) : nullptr;
  if (P == nullptr) {
    Log("KernelNewLife", "no paddle could be made");
    return;
  }
  K_.Selection = P;
  P->SetY(BaseLineY);
  P->DoBirth();
  InitVibrationRecord(false, 0, 0, 0, 0.0, 0.0, 0, 3, P->Vibration);
  if (P->AttachedEffects) P->AttachedEffects->OnAddItem = &TGameRules::OnSortEffectRocet;

  TGPNation* BN = K_.NationByKey(NationKeys[4]);
  auto* B = BN != nullptr ? dynamic_cast<TGPObject*>(K_.AllocStructure(2, BN, kBallClass, true, nullptr)) : nullptr;
  if (B != nullptr) B->DoBirth();
  P->SetDGCDirection(64);
  // Must come before HoldOnPaddle: clearing the flags afterwards would take away the held state
  // just given to the new ball.
  if (BN != nullptr)
    for (TGPObject* O : BN->NationObjects) O->SetKind(ClearAll);
  if (B != nullptr && B->IsLive()) {
    B->SetAnimationRow(0);
    HoldOnPaddle(B, P);
    P->SetSlideIndex(1);
    K_.SetCursorToObject(P);
    B->SetSlideIndex(1);
    B->DoReduceVelocity();
  } else {
    P->SetSlideIndex(1);
  }
}

// Takes one life, removes the paddle and all balls, and leaves the kernel waiting for
// KernelNewLife, or finished when no life remains.
void TGameRules::LifeLost() {
  LevelsSinceLifeLost = 0;
  FlipFlag = 0;
  const int32_t Lives = GetFieldValue(FieldLife) - 1;
  SetFieldValue(FieldLife, Lives);
  ++Stats_.LivesLost;
  // The looping sounds stop with the life: every buffer of the sound collection that plays
  // and loops.
  if (TDXRegisterSound* Sounds = K_.SoundRegistry)
    for (int32_t I = 0; I < Sounds->GetCount(); ++I)
      if (TWaveCollectionItem* W = Sounds->GetItem(I); W != nullptr && W->IsPlaying() && W->IsLooping()) W->Stop();

  TGPObject* P = PaddleOf(K_);
  if (P != nullptr && P->IsLive()) {
    P->DoEnlargeVelocity();
    P->SetKind(-static_cast<int32_t>(Carrying));
    P->SetKind(ClearAll);
    // The effect belongs to the map, or to the kernel without one, so it does not depend on the
    // paddle nation cleared below. It is centred on the paddle: for a paddle at X 100, 80 wide,
    // and an effect 40 wide, it stands at 120.
    if (auto* Ph = dynamic_cast<TGPSprite*>(K_.AllocStructure(1, K_.Map != nullptr ? static_cast<TGPStructure*>(K_.Map) : &K_, 12, true, nullptr))) {
      Ph->SetParam(2, P->GetX() + P->PatternWidth / 2 - Ph->PatternWidth / 2);
      Ph->SetParam(3, P->GetY() - Ph->PatternHeight / 2);
      Ph->SetParam(6, 1);
    }
    P->SetDead(true);
  }
  if (TGPNation* PN = K_.NationByKey(NationKeys[3])) PN->Clear();
  if (TGPNation* BN = K_.NationByKey(NationKeys[4])) BN->Clear();
  // Without a paddle the game must still wait for the next life, or it would stand still.
  K_.SetCondition(TConditionKernel::WaitingLife);
  K_.LifeDelay = kLifeDelayTicks;
  K_.Selection = nullptr;

  WorldTuning.FireReady = true;
  SetFieldValue(FieldCharge, 0);

  if (Lives <= 0) {
    // Replaces the WaitingLife set above, so KernelNewLife no longer answers. A scoring error is
    // only logged, because the message after it is the way back to the menu: both of its callbacks
    // lead there.
    K_.SetCondition(TConditionKernel::Finished);
    Stats_.GameOver = true;
    try {
      ScoreLevel(GetFieldValue(FieldLevel), true);
    } catch (const std::exception& E) {
      Log("ScoreLevel", E.what());
    }
    ShowGameMessage(2, 10, [this] { QuitToMainPanel(nullptr); }, [this] { QuitToMainPanel(nullptr); }, {});
  }
}

// Each step has its own catch, so a failure in the host's handler or in finishing the nations
// still lets the player reach the menu. The host is told first, while the nations have not yet
// been finished.
void TGameRules::QuitToMainPanel(TGPStructure* /*Sender*/) {
  if (Host_.GameEnded) {
    try {
      Host_.GameEnded();
    } catch (const std::exception& E) {
      Log("InsertToList", E.what());
    }
  }
  try {
    K_.FinishNations();
  } catch (const std::exception& E) {
    Log("FinishNations", E.what());
  }
  SetGameInProgress(false);
  if (Display_ != nullptr) {
    Display_->ShowMainPanel();
  } else {
    K_.SetCondition(TConditionKernel::InterfaceOnly);
  }
}

void TGameRules::KernelDestroyGames(TGPStructure* /*Sender*/) {
  // The handler is off while the level is cleared. Otherwise bricks removed by the clearing could
  // count as destroyed, and the last of them could queue the next level.
  K_.OnPUSH = nullptr;
  if (K_.ClassArchive != nullptr) K_.ClearLevel();
  // The stream goes with its level set: the next set's stream would otherwise replace it
  // unfreed.
  if (K_.LevelStream != nullptr) {
    K_.Services().FreeLevelStream(K_.LevelStream);
    K_.LevelStream = nullptr;
  }
  Level_.reset();
  K_.OnPUSH = [this](TGPStructure* S) { KernelPUSH(S); };
  SetGameInProgress(false);
}

void TGameRules::KernelSortNation(TListNation* Nations) {
  if (Nations == nullptr) return;
  for (TGPNation* N : *Nations) {
    TGPObject* First = N->NationObjects.First();
    if (First == nullptr) continue;
    // A nation is recognised by the class of its first object alone. Empty nations and unknown
    // classes keep their present key. The lookups by NationKeys elsewhere depend on the keys given
    // here.
    const int32_t Key = NationKeyOfClass(First->IDClass);
    if (Key < 0) continue;
    N->Key = NationKeys[static_cast<size_t>(Key)];
    if (Key == 6) N->SetMaxObjects(10);
  }
  Nations->Sort([](const TGPNation* A, const TGPNation* B) { return A->Key < B->Key; });
}

void TGameRules::MapEvent(TGPStructure* Sender, int32_t Value) {
  auto* M = dynamic_cast<TGPMap*>(Sender);
  if (M == nullptr) return;
  const int32_t D = FloorDuration;
  // Acts only while the flag is not yet set, so a floor already present gets no second row of
  // pieces.
  if (Value == static_cast<int32_t>(SafetyFloorFlag) && (M->KindFlags & SafetyFloorFlag) == 0) {
    auto* First = dynamic_cast<TGPSprite*>(K_.AllocStructure(1, M, 16, true, nullptr));
    if (First == nullptr) return;
    First->SetParam(2, 0);
    First->SetParam(3, 450 + plat::Random(10));
    First->Visible = true;
    First->SetParam(7, D - D / 5);
    const int32_t W = First->PatternWidth > 0 ? First->PatternWidth : 1;
    // Enough pieces to pass 500 units: with a width of 48 there are 11 after the first, at X 48 to
    // 528. The width was raised to at least 1 above, so the division is always possible.
    const int32_t Count = 500 / W + 1;
    for (int32_t I = 1; I <= Count; ++I) {
      auto* E = dynamic_cast<TGPSprite*>(K_.AllocStructure(1, M, 16, true, nullptr));
      if (E == nullptr) break;
      E->SetParam(2, I * W);
      E->SetParam(3, 450 + plat::Random(10));
      E->Visible = true;
      // Lifetimes are spread so that the pieces do not vanish together: for a duration of 500 the
      // first lasts 400 and the others 451 to 500.
      int32_t Life = D - plat::Random(D / 10);
      if (Life == 0) Life = D / 2;
      E->SetParam(7, Life);
      // The floor's pieces do not flicker in step.
      if (auto* Ph = dynamic_cast<TGPPhantom*>(E); Ph != nullptr && Ph->Effect != nullptr)
        Ph->Frame = plat::Random(std::max(1, Ph->Effect->LinesWidth * Ph->Effect->LinesHeight));
    }
  } else if (Value <= 0 && M->AttachedEffects != nullptr) {
    // Runs backwards because releasing an effect can take it out of this list; going forwards
    // would then skip the one that moves into its place.
    for (int32_t I = M->AttachedEffects->Count() - 1; I >= 0; --I) {
      TGPStructure* E = (*M->AttachedEffects)[I];
      if (E != nullptr && E->IDClass == 16) K_.ReleaseStructure(1, E);
    }
  }
}

// Called when an effect is added to a paddle. Only the new item gets a key here; the others keep
// the one from their own adding. The resulting order is class 7, 9, 8, 4, then everything else.
void TGameRules::OnSortEffectRocet(TGPStructure* Item, TListStructure* List) {
  if (Item == nullptr || List == nullptr) return;
  switch (Item->IDClass) {
    case 7: Item->Key = 0; break;
    case 9: Item->Key = 1; break;
    case 8: Item->Key = 2; break;
    case 4: Item->Key = 3; break;
    default: Item->Key = 10; break;
  }
  List->Sort([](const TGPStructure* A, const TGPStructure* B) { return A->Key < B->Key; });
}

// The kernel's paddle while it is in play: the reference is not owned and outlives the
// nations when a level is finished, so it is taken only when the paddle nation still lists it.
TGPObject* TGameRules::LivePaddle(TGPKernel& K) {
  // Selection is only compared as a pointer until a listed object matches it, so one left over
  // from a finished level is never dereferenced. A listed paddle that is no longer live also
  // answers null.
  if (K.Selection == nullptr || !K.Nations) return nullptr;
  for (TGPNation* N : *K.Nations)
    if (N->Key == NationKeys[3])
      for (TGPObject* O : N->NationObjects)
        if (O == K.Selection) return O->IsLive() ? O : nullptr;
  return nullptr;
}
