/*
 * Holds the base of the engine's object tree: identity through handles, ownership of children, the
 * shake state machine and the binding of event handlers. All structures share one handle table,
 * and a handle resolves only while its generation matches the slot, so holders of old handles get
 * nullptr instead of a dangling pointer. SetParam configures and switches a shake, ShakeTick
 * advances it and ends it through SetParam again. Lists here either delete their members or hand
 * them back to the kernel's pools.
 */
#include "engine/core/structure.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/kernel.h"
#include "engine/core/object.h"
#include "engine/resources/general_object.h"
#include "platform/delphi.h"
#include "platform/format.h"

namespace {

// Slots of the handle table. A slot's generation changes whenever its structure is freed or
// taken back by a pool, which makes every handle taken before stale.
struct THandleSlot {
  TGPStructure* Structure = nullptr;
  // Starting at 1 makes the first handle of slot 0 equal 0x00010000 rather than 0, which stands
  // for nil.
  uint16_t Generation = 1;
};

// A function-local static is built on first use, so a structure constructed during static
// initialisation already finds the table.
std::vector<THandleSlot>& HandleSlots() {
  static std::vector<THandleSlot> Slots;
  return Slots;
}

std::vector<uint16_t>& FreeSlots() {
  static std::vector<uint16_t> Free;
  return Free;
}

uint16_t NextGeneration(uint16_t G) {
  // 0 would make handle 0 (nil) possible, 0xFFFF collides with the command queue's index form.
  ++G;
  if (G == 0 || G == 0xFFFF) G = 1;
  return G;
}

TGPHandle MakeHandle(uint16_t Index, uint16_t Generation) {
  // Index 5 with generation 2 gives 0x00020005.
  return (static_cast<uint32_t>(Generation) << 16) | Index;
}

// Prefers the slot released last and grows the table only when none is free. The generation is
// left alone here, because ReleaseHandle has already advanced it. The limit of 65536 slots follows
// from the 16-bit index.
TGPHandle AllocateHandle(TGPStructure* S) {
  auto& Slots = HandleSlots();
  auto& Free = FreeSlots();
  uint16_t Index;
  if (!Free.empty()) {
    Index = Free.back();
    Free.pop_back();
  } else {
    if (Slots.size() >= 0x10000) throw EGPKernelError("Too many engine structures");
    Index = static_cast<uint16_t>(Slots.size());
    Slots.emplace_back();
  }
  Slots[Index].Structure = S;
  return MakeHandle(Index, Slots[Index].Generation);
}

// Call this once for each allocated handle: the index goes on the free list without a look at the
// generation.
void ReleaseHandle(TGPHandle H) {
  auto& Slots = HandleSlots();
  const uint16_t Index = static_cast<uint16_t>(H & 0xFFFF);
  if (Index >= Slots.size()) return;
  Slots[Index].Structure = nullptr;
  Slots[Index].Generation = NextGeneration(Slots[Index].Generation);
  FreeSlots().push_back(Index);
}

// Folds only a to z, so other bytes must match exactly.
bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'a' && X <= 'z') X = static_cast<char>(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = static_cast<char>(Y - 32);
    if (X != Y) return false;
  }
  return true;
}

// A random displacement within Range: r / Divisor for the lower half of the draws, -r / Divisor
// for the upper half.
double RandomSpread(uint32_t Range, int32_t Divisor) {
  // Random takes a signed count, so larger ranges are capped first.
  const int32_t N = Range > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(Range);
  const int32_t R = plat::Random(N);
  const double V = static_cast<double>(R) / Divisor;
  // With Range 10 and Divisor 1, a draw of 3 gives 3 and a draw of 7 gives -7.
  return static_cast<uint32_t>(R) < Range / 2 ? V : -V;
}

// The fraction of the amplitude is dropped first: 4.8 becomes a range of 4, whose draws 0, 1, 2, 3
// give 0, 1, -2, -3. A negative amplitude counts as 0.
int32_t SpreadOffset(double Amplitude) {
  const int64_t A = plat::Trunc(Amplitude);
  return static_cast<int32_t>(plat::Trunc(RandomSpread(A > 0 ? static_cast<uint32_t>(A) : 0, 1)));
}

}  // namespace

TGPStructure* ResolveHandle(TGPHandle H) {
  if (H == 0) return nullptr;
  const auto& Slots = HandleSlots();
  const uint16_t Index = static_cast<uint16_t>(H & 0xFFFF);
  if (Index >= Slots.size()) return nullptr;
  const THandleSlot& Slot = Slots[Index];
  // After a release, handle 0x00010005 meets generation 2 in slot 5 and fails here, even if
  // another structure now lives in that slot.
  if (Slot.Generation != static_cast<uint16_t>(H >> 16)) return nullptr;
  return Slot.Structure;
}

void InitVibrationRecord(bool Active, uint8_t Interval, int32_t AmplitudeX, int32_t AmplitudeY,
                         double DecayX, double DecayY, int32_t Steps, uint8_t Mode,
                         TVibrationRecord& Record) {
  // Clearing the whole record also drops the hitter, the counters and the offsets of an earlier
  // shake.
  Record = TVibrationRecord{};
  Record.VibrationActive = Active;
  Record.VibrationInterval = Interval;
  Record.AmplitudeX = AmplitudeX;
  Record.AmplitudeY = AmplitudeY;
  Record.DecayX = DecayX;
  Record.DecayY = DecayY;
  Record.VibrationSteps = Steps;
  Record.VibrationMode = Mode;
  // Decay works on the current amplitudes only, so the configured ones stay available for a
  // restart.
  Record.CurrentAmplitudeX = AmplitudeX;
  Record.CurrentAmplitudeY = AmplitudeY;
}

TGPStructure::TGPStructure(TGPStructure* AParent, int32_t AIDClass) : IDClass(AIDClass) {
  Handle_ = AllocateHandle(this);
  // A virtual call from a constructor reaches this class's own SetParent, as the base
  // construction of the engine always did.
  TGPStructure::SetParent(AParent);
  Visible = true;
}

// Children are owned: they are deleted with their structure. The handle is released last, so it
// still resolves while the children's destructors run.
TGPStructure::~TGPStructure() {
  BindingRules.clear();
  // The front is read anew on each pass, since a child's destructor may change the list.
  while (!Children.empty()) {
    TGPStructure* Child = Children.front();
    // Out of the list before it goes, so a child that detaches itself finds nothing to do.
    Children.erase(Children.begin());
    delete Child;
  }
  ReleaseHandle(Handle_);
}

// Makes handles held elsewhere stale while the structure lives on. The slot just released is the
// first to be reused, so 0x00020005 becomes 0x00030005.
void TGPStructure::RenewHandle() {
  ReleaseHandle(Handle_);
  Handle_ = AllocateHandle(this);
}

void TGPStructure::SetIDClass(int32_t) {}

// Sets only the upward link; the parent's Children list is filled by InsertInterface. A null
// parent leaves Kernel as it was, so a detached structure still knows its kernel.
void TGPStructure::SetParent(TGPStructure* P) {
  if (auto* K = dynamic_cast<TGPKernel*>(P)) {
    Kernel = K;
  } else if (P != nullptr) {
    // The map's kernel is its base kernel, so this covers the map too.
    Kernel = P->Kernel;
  }
  Parent = P;
}

// A positive value sets its bits and a negative one clears them: 5 sets bits 0 and 2, then -4
// clears bit 2. The event fires before the flags change.
void TGPStructure::SetKind(int32_t Value) {
  if (OnGPSetKind) OnGPSetKind(this, Value);
  if (Value > 0) {
    KindFlags |= static_cast<uint32_t>(Value);
  } else {
    // Negating in 64 bits keeps the lowest int32 value from overflowing.
    const uint32_t Bits = static_cast<uint32_t>(-static_cast<int64_t>(Value));
    KindFlags &= ~Bits;
  }
}

// Hands the attached effects back to the kernel one by one; the list object itself remains.
void TGPStructure::Clear() {
  if (AttachedEffects == nullptr) return;
  while (!AttachedEffects->Empty()) {
    TGPStructure* First = (*AttachedEffects)[0];
    if (Kernel != nullptr) Kernel->ReleaseStructure(1, First);
    // Without a phantom pool nothing detaches the member: take it out here, or this loop
    // would never end.
    if (!AttachedEffects->Empty() && (*AttachedEffects)[0] == First) AttachedEffects->Delete(0);
  }
}

// Only marks the structure; nothing is freed here.
void TGPStructure::SetCarrion(bool Value) { Carrion = Value; }

// Takes the child out of the list without deleting it or clearing its Parent, so the destructor
// here no longer deletes it. An unknown child is ignored.
void TGPStructure::RemoveChild(TGPStructure* Child) {
  for (auto It = Children.begin(); It != Children.end(); ++It) {
    if (*It == Child) {
      Children.erase(It);
      return;
    }
  }
}

// The end of Children counts as the front. Returning right after the change matters, because erase
// invalidates the iterator.
void TGPStructure::BringChildToFront(TGPStructure* Child) {
  for (auto It = Children.begin(); It != Children.end(); ++It) {
    if (*It == Child) {
      Children.erase(It);
      Children.push_back(Child);
      return;
    }
  }
}

void TGPStructure::SendChildToBack(TGPStructure* Child) {
  for (auto It = Children.begin(); It != Children.end(); ++It) {
    if (*It == Child) {
      Children.erase(It);
      Children.insert(Children.begin(), Child);
      return;
    }
  }
}

void TGPStructure::ValidateRename(TGPStructure* Child, const std::string& OldName,
                                  const std::string& NewName) {
  // A change of case alone is let through, since FindChild ignores case and would find the child
  // itself. An empty new name passes as well.
  if (Child != nullptr && !SameTextAscii(OldName, NewName) && FindChild(NewName) != nullptr)
    throw EComponentError(plat::Format("A component named %s already exists", {NewName}));
}

// Codes 100 and 111 switch the shake; the others set one property. Except for 111 and unknown
// codes, each call ends in the common reset below, so changing a property in mid-shake starts it
// again at full amplitude.
void TGPStructure::SetParam(int32_t Code, int32_t Value) {
  TVibrationRecord& V = Vibration;
  switch (Code) {
    case 100:
    case 111: {
      if (OnGPVibrationSwitch) OnGPVibrationSwitch(this, V.VibrationActive, Value, V.SwitchCount);
      // Only the low byte counts, so 256 switches off just as 0 does.
      const uint8_t NewValue = static_cast<uint8_t>(Value & 0xFF);
      if (Code == 100) {
        const bool WasActive = V.VibrationActive;
        // Switching on an object that already shakes ends the running shake first.
        if (WasActive && OnGPEndVibration) OnGPEndVibration(this);
        // The hitter is forgotten after the end event, so that handler can still ask who caused
        // the shake.
        if (NewValue == 0) {
          V.Hitter = 0;
          V.HitterFacts = {};
        }
        if (NewValue != 0 && !WasActive && OnGPBeginVibration) OnGPBeginVibration(this);
      }
      // Written after the events, so their handlers still see the former state.
      V.VibrationActive = NewValue != 0;
      // Code 111 changes the flag alone and keeps counters, offsets and amplitudes.
      if (Code == 111) return;
      break;
    }
    case 101: V.VibrationInterval = static_cast<uint8_t>(Value & 0xFF); break;
    case 102: V.AmplitudeX = Value & 255; break;
    case 103: V.AmplitudeY = Value & 255; break;
    case 104: V.DecayX = Value & 255; break;
    case 105: V.DecayY = Value & 255; break;
    case 106: V.VibrationStep = Value; break;
    case 107: V.VibrationSteps = Value; break;
    case 108: V.VibrationMode = static_cast<uint8_t>(Value & 0xFF); break;
    // 109 (the hitter) only through SetHitter: an integer cannot name a structure safely.
    default: return;
  }
  // Zero offsets put a shaken structure back at its own place.
  V.VibrationTicks = 0;
  V.VibrationOffsetX = 0;
  V.VibrationOffsetY = 0;
  V.VibrationStep = 0;
  V.CurrentAmplitudeX = V.AmplitudeX;
  V.CurrentAmplitudeY = V.AmplitudeY;
}

// A step happens on every (VibrationInterval + 2)-th call: with an interval of 2, three calls
// count up and the fourth acts. VibrationActive is not tested here.
void TGPStructure::ShakeTick() {
  TVibrationRecord& V = Vibration;
  if (V.VibrationInterval >= V.VibrationTicks) {
    ++V.VibrationTicks;
    return;
  }
  if (OnGPVibration) OnGPVibration(this);
  V.VibrationTicks = 0;
  // Suppression withholds only new offsets; steps and decay go on, so the shake still ends on
  // time.
  const bool Suppressed = SuppressesShakeOffsets();
  switch (V.VibrationMode) {
    // Constant strength, with no end of its own.
    case 1:
      if (!Suppressed) {
        V.VibrationOffsetX = SpreadOffset(V.AmplitudeX);
        V.VibrationOffsetY = SpreadOffset(V.AmplitudeY);
      }
      break;
    case 2:
      // With VibrationSteps = 3, three steps shake and the fourth switches off.
      if (V.VibrationSteps > V.VibrationStep) {
        ++V.VibrationStep;
        // An axis keeps its last positive amplitude: 5 with a decay of 2 goes to 3, then 1, and
        // stays there.
        if (V.CurrentAmplitudeX - V.DecayX > 0) V.CurrentAmplitudeX -= V.DecayX;
        if (V.CurrentAmplitudeY - V.DecayY > 0) V.CurrentAmplitudeY -= V.DecayY;
        if (!Suppressed) {
          V.VibrationOffsetX = SpreadOffset(V.CurrentAmplitudeX);
          V.VibrationOffsetY = SpreadOffset(V.CurrentAmplitudeY);
        }
      } else {
        SetParam(100, 0);
      }
      break;
    case 3:
      // Ends when neither axis can shrink further. Amplitudes 5 and 3 with decays of 2 go to 3 and
      // 1, then 1 and 1, and the third step switches off. A positive amplitude without decay never
      // gets there.
      if (V.CurrentAmplitudeX - V.DecayX <= 0 && V.CurrentAmplitudeY - V.DecayY <= 0) {
        SetParam(100, 0);
      } else {
        if (V.CurrentAmplitudeX - V.DecayX > 0) V.CurrentAmplitudeX -= V.DecayX;
        if (V.CurrentAmplitudeY - V.DecayY > 0) V.CurrentAmplitudeY -= V.DecayY;
        if (!Suppressed) {
          V.VibrationOffsetX = SpreadOffset(V.CurrentAmplitudeX);
          V.VibrationOffsetY = SpreadOffset(V.CurrentAmplitudeY);
        }
      }
      break;
    default:
      break;
  }
}

void TGPStructure::Show(TGPStructure*, int32_t) { Visible = true; }
void TGPStructure::Hide() { Visible = false; }
void TGPStructure::ShowModal(TGPStructure*, int32_t) {}
void TGPStructure::Draw(bool) {}
void TGPStructure::Restart() {}
void TGPStructure::UpdateScreenPos() {}
void TGPStructure::Reset() {}

void TGPStructure::InsertInterface(TGPStructure* Child) {
  if (Child == nullptr) return;
  // Throws before the list changes, so a child with a duplicate name is not taken over.
  ValidateRename(Child, std::string(), Child->Name);
  Children.push_back(Child);
}

TGPStructure* TGPStructure::FindChild(std::string_view ChildName) const {
  // Unnamed children are never found, which lets several of them share one parent.
  if (ChildName.empty()) return nullptr;
  for (TGPStructure* C : Children)
    if (C != nullptr && SameTextAscii(C->Name, ChildName)) return C;
  return nullptr;
}

TGPStructure* TGPStructure::GetChild(int32_t I) const {
  if (I < 0 || I >= GetChildCount()) RaiseListIndexError(I);
  return Children[static_cast<size_t>(I)];
}

void TGPStructure::SetPatternWidth(int32_t W) {
  PatternWidth = W;
  // Rounds down: a width of 65 gives 32.
  HalfWidth = static_cast<int32_t>(static_cast<uint32_t>(W) >> 1);
}

void TGPStructure::SetPatternHeight(int32_t H) {
  PatternHeight = H;
  HalfHeight = static_cast<int32_t>(static_cast<uint32_t>(H) >> 1);
}

// Keeps a handle instead of a pointer, plus a copy of the hitter's facts, which stay readable
// after the hitter is gone. Damage and animation row are filled in for game objects only.
void TGPStructure::SetHitter(TGPStructure* H) {
  Vibration.Hitter = H ? H->Handle() : 0;
  THitterFacts& F = Vibration.HitterFacts;
  F = {};
  if (H == nullptr) return;
  F.Set = true;
  F.IDClass = H->IDClass;
  if (const auto* O = dynamic_cast<const TGPObject*>(H)) {
    if (O->ClassDescription != nullptr) F.MaxDamage = O->ClassDescription->MaxDamage;
    F.AnimationRow = O->AnimationRow;
  }
}

TGPStructure* TGPStructure::GetHitter() const { return ResolveHandle(Vibration.Hitter); }

void TGPStructure::AddEventBinding(uint8_t Kind, int32_t AIDClass,
                                   const std::bitset<256>& Classes, int32_t Event, uint8_t Mode,
                                   TNotifyEvent Handler, TSplinterEvent SplinterHandler) {
  // The earlier rule wins: if one for the same event has this Kind, or lists it in Classes, the
  // new rule is dropped silently.
  for (const TEventBindingRule& R : BindingRules)
    if (R.Event == Event && (R.Kind == Kind || R.Classes.test(Kind))) return;
  TEventBindingRule Rule;
  Rule.Kind = Kind;
  Rule.IDClass = AIDClass;
  Rule.Classes = Classes;
  Rule.Event = Event;
  Rule.Mode = Mode;
  Rule.Handler = std::move(Handler);
  Rule.SplinterHandler = std::move(SplinterHandler);
  BindingRules.push_back(std::move(Rule));
}

// Rules run in the order they were added, so of several matching rules for one event the last sets
// the handler. Mode 2 matches every class. The range test guards the bitset, whose test throws
// above 255; a class such as 300 can still match by its exact IDClass.
void ApplyEventBindings(const TGPStructure* Holder, int32_t Kind, TGPStructure* Target) {
  if (Holder == nullptr || Target == nullptr || (Kind != 2 && Kind != 3)) return;
  for (const TEventBindingRule& R : Holder->GetBindingRules()) {
    const bool Applies = R.Mode == 2 || Target->IDClass == R.IDClass ||
                         (Target->IDClass >= 0 && Target->IDClass <= 255 &&
                          R.Classes.test(static_cast<size_t>(Target->IDClass)));
    if (!Applies) continue;
    switch (R.Event) {
      case 1: Target->OnGPBeginVibration = R.Handler; break;
      case 2: Target->OnGPVibration = R.Handler; break;
      case 3: Target->OnGPEndVibration = R.Handler; break;
      case 4: Target->OnGPSplinterEvent = R.SplinterHandler; break;
      case 5: Target->OnGPMove = R.Handler; break;
      default: break;
    }
  }
}

// Equal keys give 0 with no further tie-break.
int32_t CompareByKey(const TGPStructure* A, const TGPStructure* B) {
  if (A->Key < B->Key) return -1;
  if (A->Key > B->Key) return 1;
  return 0;
}

TListStructure::~TListStructure() { Clear(); }

TGPStructure* TListStructure::Get(int32_t I) const {
  if (I < 0 || I >= Count()) RaiseListIndexError(I);
  return Items[static_cast<size_t>(I)];
}

// Compares pointers only and never reads the structure.
int32_t TListStructure::IndexOf(const TGPStructure* S) const {
  for (size_t I = 0; I < Items.size(); ++I)
    if (Items[I] == S) return static_cast<int32_t>(I);
  return -1;
}

// Does not look for duplicates or raise OnAddItem. A member listed twice would be deleted twice by
// Clear.
int32_t TListStructure::Add(TGPStructure* S) {
  Items.push_back(S);
  return Count() - 1;
}

// Returns -1 for a member already present. The event runs once the member is in the list.
int32_t TListStructure::AddUnique(TGPStructure* S) {
  if (IndexOf(S) >= 0) return -1;
  const int32_t I = Add(S);
  if (OnAddItem) OnAddItem(S, this);
  return I;
}

// Gives the member's former index, or -1; the structure itself is not deleted.
int32_t TListStructure::Remove(const TGPStructure* S) {
  const int32_t I = IndexOf(S);
  if (I >= 0) Items.erase(Items.begin() + I);
  return I;
}

void TListStructure::Delete(int32_t I) {
  if (I < 0 || I >= Count()) RaiseListIndexError(I);
  Items.erase(Items.begin() + I);
}

// Deletes the members. Each leaves the list first, so a destructor that looks for itself here
// finds nothing.
void TListStructure::Clear() {
  while (!Items.empty()) {
    TGPStructure* S = Items.front();
    Items.erase(Items.begin());
    delete S;
  }
}

// Returns members to their pools instead of deleting them. The kernel comes from the first member;
// if that is null or has none, the list stays as it is.
void TListStructure::ReleaseAll() {
  if (Items.empty() || Items.front() == nullptr || Items.front()->Kernel == nullptr) return;
  TGPKernel* K = Items.front()->Kernel;
  while (!Items.empty()) {
    TGPStructure* First = Items.front();
    if (First != nullptr) K->ReleaseStructure(First->PoolKind(), First);
    // A member that maps to no pool (or whose pool does not detach it) is removed here, so
    // the loop always ends.
    if (!Items.empty() && Items.front() == First) Items.erase(Items.begin());
  }
}
