// The engine's object model: TGPStructure, the base of every engine object (kernel, map and
// cells, nations, sprites, game objects, effects, weapons, widgets, the command executor), and
// TListStructure, the list type for attached effects and the in-game display widgets.
//
// A structure owns its named children (the widget tree) and its event-binding rules; it does
// not own its kernel, parent or owner. Every structure also has a 32-bit handle (slot index in
// the low 16 bits, generation in the high 16 bits) so that places which keep a reference in an
// integer-sized slot (the command queue's words, a brick's hitter) can tell a live object from
// a released or freed one. Pools renew the handle when they take an object back.
//
// Units: positions and sizes in pixels, shake intervals in ticks.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/input.h"
#include "platform/rect.h"

class TGPKernel;
class TGPStructure;
class TListGPObject;
class TWaveCollectionItem;

class EComponentError : public plat::Exception {
 public:
  using plat::Exception::Exception;
  const char* ClassName() const override { return "EComponentError"; }
};

// Raises the list error "List index out of bounds (%d)" (engine/resources/utils.h).
[[noreturn]] void RaiseListIndexError(int64_t index);

// Key and input state set of the input device: up, down, left, right, then buttons 1 to 32.
using TDXInputStates = plat::TDXInputStates;

using TNotifyEvent = std::function<void(TGPStructure* Sender)>;
using TVibrationSwitchEvent =
    std::function<void(TGPStructure* Sender, bool WasActive, int32_t NewValue, int32_t& SwitchCount)>;
using TSplinterEvent = std::function<void(TGPStructure* Sender, TGPStructure* Dest,
                                          const std::vector<int32_t>& IDKinds,
                                          const std::vector<int32_t>& IDClasses)>;
using TSetIDEvent = std::function<void(TGPStructure* Sender, int32_t Value)>;
using TDXKeyDown = std::function<void(TGPStructure* Sender, const TDXInputStates& Key)>;

// 32-bit reference to a live structure; 0 is nil. The high half is never 0xFFFF, so a command
// word whose high half is 65535 is never mistaken for a handle.
using TGPHandle = uint32_t;
// The live structure behind H, or nullptr when it was released to a pool or freed since.
TGPStructure* ResolveHandle(TGPHandle H);

// What a hit's damage needs from its hitter, taken when the hit is made: the hitter is often
// released before the shake that applies the damage ends (a shot at impact, a capsule).
struct THitterFacts {
  bool Set = false;
  int32_t IDClass = 0;
  int32_t MaxDamage = 1;     // of the hitter's class description
  int32_t AnimationRow = 0;  // a ball's power row
};

// The shake (vibration) state; also produced on its own by InitVibrationRecord.
struct TVibrationRecord {
  // What every tick reads first (and drawing, the offsets).
  bool VibrationActive = false;
  uint8_t VibrationInterval = 0;
  // Wider than a byte: an interval of 255 must still step (every 257th tick).
  uint16_t VibrationTicks = 0;
  int32_t VibrationOffsetX = 0;
  int32_t VibrationOffsetY = 0;
  int32_t AmplitudeX = 0;
  int32_t AmplitudeY = 0;
  double CurrentAmplitudeX = 0;
  double CurrentAmplitudeY = 0;
  double DecayX = 0;
  double DecayY = 0;
  int32_t VibrationStep = 0;
  int32_t VibrationSteps = 0;
  uint8_t VibrationMode = 0;  // 1 constant, 2 counted with decay, 3 decay until exhausted
  TGPHandle Hitter = 0;       // the structure that caused the shake
  int32_t SwitchCount = 0;    // owned by the OnGPVibrationSwitch handler
  THitterFacts HitterFacts;   // the hitter as it was at the hit
};

void InitVibrationRecord(bool Active, uint8_t Interval, int32_t AmplitudeX, int32_t AmplitudeY,
                         double DecayX, double DecayY, int32_t Steps, uint8_t Mode,
                         TVibrationRecord& Record);

// A rule that hands a handler to the objects (pool kind 2) or weapons (3) a holder creates.
// Event: 1 begin shake, 2 shake step, 3 end shake, 4 splinter, 5 move.
struct TEventBindingRule {
  uint8_t Kind = 0;
  int32_t IDClass = 0;
  std::bitset<256> Classes;
  int32_t Event = 0;
  uint8_t Mode = 0;  // 2: every object regardless of class
  TNotifyEvent Handler;          // events 1, 2, 3, 5
  TSplinterEvent SplinterHandler;  // event 4
};

class TGPStructure {
 public:
  // Stores IDClass, runs this class's SetParent and makes the structure visible. A C++ base
  // constructor cannot reach a descendant's SetParent: descendants that override it call it
  // again from their own constructor.
  TGPStructure(TGPStructure* Parent, int32_t IDClass);
  virtual ~TGPStructure();
  TGPStructure(const TGPStructure&) = delete;
  TGPStructure& operator=(const TGPStructure&) = delete;

  // Virtual operations, in the order every descendant knows them.
  virtual void SetIDClass(int32_t Value);
  virtual void SetParent(TGPStructure* P);
  virtual void SetKind(int32_t Value);
  // Pass 0: the ordinary per-tick step (Rect empty, List nil); pass 1: the collision answer
  // (Rect = union of the touched bounds, List = the touched objects). Defined here: every
  // object's own Move starts with it, every tick.
  virtual void Move(int32_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
    if (OnGPMove) OnGPMove(this);
    VibrationStep();
  }
  virtual void Clear();
  virtual void SetCarrion(bool Value);
  virtual void RemoveChild(TGPStructure* Child);
  virtual void BringChildToFront(TGPStructure* Child);
  virtual void SendChildToBack(TGPStructure* Child);
  virtual void ValidateRename(TGPStructure* Child, const std::string& OldName,
                              const std::string& NewName);
  virtual void SetParam(int32_t Code, int32_t Value);
  virtual void Show(TGPStructure* A, int32_t B);
  virtual void Hide();
  virtual void ShowModal(TGPStructure* A, int32_t B);
  virtual void Draw(bool Flag);
  virtual void Restart();
  virtual void UpdateScreenPos();
  virtual void Reset();

  // Which kernel pool takes this structure back: 1 phantom, 2 game object, 3 weapon, 0 none.
  virtual int32_t PoolKind() const { return 0; }
  // True for a game object whose class keeps its shake from displacing it.
  virtual bool SuppressesShakeOffsets() const { return false; }
  // Class name as the log and the by-class-name rules see it.
  virtual std::string_view ClassName() const { return "TGPStructure"; }

  TGPStructure* GetOwner() const { return Owner; }
  void SetOwner(TGPStructure* O) { Owner = O; }

  void InsertInterface(TGPStructure* Child);
  TGPStructure* FindChild(std::string_view ChildName) const;
  int32_t GetChildCount() const { return static_cast<int32_t>(Children.size()); }
  TGPStructure* GetChild(int32_t I) const;
  const std::vector<TGPStructure*>& GetChildren() const { return Children; }

  void SetPatternWidth(int32_t W);
  void SetPatternHeight(int32_t H);

  // Typed form of the hitter parameter: the reference is kept as a handle, so a hitter that
  // was released since reads as nil; what the damage needs is kept as HitterFacts.
  void SetHitter(TGPStructure* H);
  TGPStructure* GetHitter() const;
  const THitterFacts& HitterFacts() const { return Vibration.HitterFacts; }

  void AddEventBinding(uint8_t Kind, int32_t IDClass, const std::bitset<256>& Classes,
                       int32_t Event, uint8_t Mode, TNotifyEvent Handler,
                       TSplinterEvent SplinterHandler = {});
  const std::vector<TEventBindingRule>& GetBindingRules() const { return BindingRules; }

  TGPHandle Handle() const { return Handle_; }
  // Makes every handle taken so far stale; pools call it when an object comes back.
  void RenewHandle();

  // Fields. Those that a tick reads or writes of every object come first, in the two cache
  // lines after the table pointer: the tick runs after a frame's sleep, when every line it
  // touches is a miss. The rest follow in the order of the engine's data model.
  uint32_t KindFlags = 0;

 private:
  TGPHandle Handle_ = 0;

 public:
  TGPStructure* Owner = nullptr;
  TGPKernel* Kernel = nullptr;
  TGPStructure* Parent = nullptr;
  class TListStructure* AttachedEffects = nullptr;  // owned by the class that creates it
  int32_t ScreenX = 0;
  int32_t ScreenY = 0;
  int32_t PatternWidth = 0;
  int32_t PatternHeight = 0;
  TNotifyEvent OnGPMove;
  int32_t IDClass = 0;
  bool SlideValid = false;
  bool Visible = false;
  bool Carrion = false;
  int32_t Key = 0;
  TVibrationRecord Vibration;

  TNotifyEvent OnGPExit;
  TNotifyEvent OnGPEnter;
  TVibrationSwitchEvent OnGPVibrationSwitch;
  int32_t ViewHeight = 0;
  int32_t ViewWidth = 0;
  TWaveCollectionItem* EmitterSound = nullptr;
  int32_t AttachMode = 0;
  std::string Name;
  int32_t HalfHeight = 0;
  int32_t HalfWidth = 0;
  int32_t Frame = 0;
  TNotifyEvent OnGPBeginVibration;
  TNotifyEvent OnGPVibration;
  TNotifyEvent OnGPEndVibration;
  TSplinterEvent OnGPSplinterEvent;
  TSetIDEvent OnGPSetKind;
  TDXKeyDown OnDXKeyDown;
  TNotifyEvent OnGPMouseDown;
  int16_t BehaviourLimit = 0;
  uint16_t BehaviourCounter = 0;

 protected:
  // One shake tick, run at the end of Move. Most structures do not shake.
  void VibrationStep() {
    if (Vibration.VibrationActive) ShakeTick();
  }

 private:
  void ShakeTick();
  std::vector<TEventBindingRule> BindingRules;
  std::vector<TGPStructure*> Children;  // owned
};

// Applies Holder's binding rules to a new Target (Kind 2 objects, 3 weapons only).
void ApplyEventBindings(const TGPStructure* Holder, int32_t Kind, TGPStructure* Target);

// Sort comparison of nations: -1, 0, 1 by Key.
int32_t CompareByKey(const TGPStructure* A, const TGPStructure* B);

// List of structures. Clear frees every member; ReleaseAll hands them back to the kernel's
// pools instead.
class TListStructure {
 public:
  using TAddItemEvent = std::function<void(TGPStructure* Item, TListStructure* List)>;

  TListStructure() = default;
  ~TListStructure();
  TListStructure(const TListStructure&) = delete;
  TListStructure& operator=(const TListStructure&) = delete;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  bool Empty() const { return Items.empty(); }
  TGPStructure* operator[](int32_t I) const { return Items[static_cast<size_t>(I)]; }
  TGPStructure* Get(int32_t I) const;
  int32_t IndexOf(const TGPStructure* S) const;
  int32_t Add(TGPStructure* S);
  // -1 when S is already listed; otherwise appends, fires OnAddItem and returns the index.
  int32_t AddUnique(TGPStructure* S);
  // Removes S when listed; returns its former index or -1.
  int32_t Remove(const TGPStructure* S);
  void Delete(int32_t I);
  // Frees every member, then empties the list.
  void Clear();
  // Hands every member to its kernel's pool; a member that no pool detaches is removed here.
  void ReleaseAll();
  template <class Less>
  void Sort(Less L) {
    std::stable_sort(Items.begin(), Items.end(), L);
  }
  auto begin() const { return Items.begin(); }
  auto end() const { return Items.end(); }

 private:
  // Ahead of the handler: drawing asks every object's list for its count, each frame.
  std::vector<TGPStructure*> Items;

 public:
  TAddItemEvent OnAddItem;
};
