// TGPKernel: the single centre of the engine. It owns the frame timer, the order and
// collision-request pools, the command queue and its executor, the nation list, the data
// fields, the map, the mouse sprite, the level stream and (through TGPKernelServices) the
// picture and sound registries and the music player; it holds the game-wide state (condition,
// play clock, mouse position, active form, focused control), publishes the events through
// which the game implements its rules, and runs the tick. Its named children are the forms of
// the in-game interface. Exactly one kernel may exist in a run.
//
// The unit also keeps the three recycling pools through which phantoms (kind 1), game objects
// (kind 2) and weapons (kind 3) are taken and given back; the units that define those classes
// install their pools at program start.
//
// Units: the clock in milliseconds, mouse positions in screen pixels (800 x 600).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/command_queue.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel_services.h"
#include "engine/core/orders.h"
#include "engine/core/structure.h"
#include "platform/exception.h"
#include "platform/string_list.h"

class TGPDraw;
namespace plat {
class TDXInput;
}
class TDirectSound;
class TDXRegisterSound;
class TDXRegisterPanel;
class TDXRegisterEffects;
class TDXRegisterForms;
class TGPMap;
class TGPNation;
class TListNation;
class TGPTimer;

class EGPKernelError : public plat::Exception {
 public:
  using plat::Exception::Exception;
  const char* ClassName() const override { return "EGPKernelError"; }
};

// Conditions of the kernel.
enum class TConditionKernel : uint8_t {
  Playing = 0,        // the world moves
  WaitingLife = 1,    // the world stands still, LifeDelay counts down
  Unused2 = 2,
  FormOverGame = 3,   // game and forms are drawn, the world stands still
  InterfaceOnly = 4,  // only the forms are drawn and ticked
  Finished = 5,
  Loading = 6,
};

struct TSoundState {
  bool SoundAvailable = false;  // a sound device was given
  bool SoundEnabled = true;     // sound effects on
  bool MusicReady = false;      // the music player was created
  bool MusicAvailable = false;  // a MIDI output exists
  int32_t Reserved1 = 0;
  int32_t Reserved2 = 0;
  uint16_t Voices = 0;
};

// Velocity component named by OnCheckVelocity: 0 X, 1 Y, 4 speed.
using TVelocityXY = uint8_t;
using TShiftState = uint8_t;

using TCreateGamesEvent = std::function<void(TGPKernel* Sender, const std::string& Name)>;
using TCheckVelocityEvent =
    std::function<void(double& Value, TGPStructure* Sender, TVelocityXY XY)>;
using TConditionKernelEvent = std::function<void(TGPKernel* Sender, TConditionKernel Value)>;
using TKeyEvent = std::function<void(TGPStructure* Sender, uint16_t& Key, TShiftState Shift)>;
using TOnEventLog =
    std::function<void(TGPKernel* Sender, const std::string& Name, const std::string& Msg)>;
using TPollInputEvent = std::function<void(TGPKernel* Sender, TDXInputStates& State)>;
using TNationCreatedEvent = std::function<void(TGPNation* Nation)>;
using TSortNationEvent = std::function<void(TListNation* Nations)>;

// A recycling pool of one kind of structure.
class TGPStructurePool {
 public:
  virtual ~TGPStructurePool() = default;
  // Kind 1: Extract(Owner, IDClass, PhantomClass); 2: Extract(Owner, IDClass, Flag);
  // 3: TakeWeapon(Owner, IDClass).
  virtual TGPStructure* Take(TGPStructure* Owner, int32_t IDClass, bool Flag,
                             TGPStructure* PhantomClass) = 0;
  virtual void Recycle(TGPStructure* S) = 0;
  // Frees everything the pool holds.
  virtual void Clear() = 0;
};

// Installs (or, with nullptr, removes) the pool of Kind 1, 2 or 3; the caller keeps it alive.
void SetStructurePool(int32_t Kind, TGPStructurePool* Pool);
TGPStructurePool* GetStructurePool(int32_t Kind);

class TGPKernel : public TGPStructure {
 public:
  // Services may be nullptr: neutral defaults (no display, no sound, no widgets).
  TGPKernel(TGPDraw* Draw, plat::TDXInput* Input, TDirectSound* Sound,
            TGPKernelServices* Services = nullptr);
  ~TGPKernel() override;

  std::string_view ClassName() const override { return "TGPKernel"; }

  void Start();
  void SetCondition(TConditionKernel C);
  void CreateGames(const std::string& GameName);
  void DestroyGames();
  void NextLevel(TGPStructure* Sender);
  void NewLife();
  void EndLife();
  void FinishNations();
  TGPNation* NationByKey(int32_t NationKey);

  // Kind 1 phantom, 2 object, 3 weapon; nil for other kinds or an empty pool.
  TGPStructure* AllocStructure(int32_t Kind, TGPStructure* AOwner, int32_t AIDClass, bool Flag,
                               TGPStructure* PhantomClass);
  void ReleaseStructure(int32_t Kind, TGPStructure* S);
  void ClearLevel();

  // Music.
  void CreateMusic(TMusicNotify OnNotify);
  void PollMusic();
  void UpdateMusic();
  void SetMusicRepeat(bool B);
  void SetMusicAutoPlay(bool B);
  bool PlayMusic(const std::string& MusicName, bool Loop, bool Resume);

  // Forms (named children of the kernel).
  TGPStructure* OpenForm(const std::string& FormName, TGPStructure* A, int32_t B);
  TGPStructure* ShowForm(const std::string& FormName, TGPStructure* A, int32_t B);
  TGPStructure* CloseForm(const std::string& FormName);

  // Mouse and cursor.
  void SetMouseX(int32_t X);
  void SetMouseY(int32_t Y);
  void MoveMouse(int32_t DX, int32_t DY);
  void SetCursorKind(int32_t K);
  void SetCursorToObject(TGPStructure* S);
  void UpdateMouseOver(TGPStructure* W);

  void SetFocusedControl(TGPStructure* C);
  void KeyDown(TGPStructure* Sender, uint16_t& KeyCode, TShiftState Shift);
  void EventLog(const std::string& LogName, const std::string& Msg);
  void SetLevelStream(TLevelStream* S);
  void AddNames(const plat::TStringList* List);
  int32_t GetScreenWidth();
  int32_t GetScreenHeight();
  void SetOnActivate(std::function<void(TGPTimer* Sender)> H);
  void SetOnDeactivate(std::function<void(TGPTimer* Sender)> H);
  void ResetClock();
  void SetMap(TGPMap* M);
  // The mouse sprite is given by the game and freed by the kernel.
  void SetMouse(TGPStructure* M);

  // The tick and its steps, in the order Tick runs them.
  void Tick();
  void Process();
  using TGPStructure::Move;
  void Move();  // the world step
  void FormTick();
  void ResolveCollisions();
  void Draw(bool Flag) override;
  void DrawForms();
  void ExecuteCommands();

  TGPKernelServices& Services() { return *Services_; }
  TConditionKernel GetCondition() const { return Condition; }
  uint32_t GetPlayTime() const { return PlayTime; }
  uint32_t GetPlayTicks() const { return PlayTicks; }

  // Fields, in the order of the engine's data model. `Draw` of the data model (the display)
  // is DrawDevice here, since Draw is the kernel's drawing operation.
  TGPDraw* DrawDevice = nullptr;
  plat::TDXInput* Input = nullptr;
  TDirectSound* Sound = nullptr;
  TSoundState SoundState;
  TGPMidi* Music = nullptr;
  std::unique_ptr<plat::TStringList> Names;
  TDXRegisterSound* SoundRegistry = nullptr;
  TDXRegisterPanel* PanelRegistry = nullptr;
  TDXRegisterEffects* EffectsRegistry = nullptr;
  TDXRegisterForms* FormsRegistry = nullptr;
  TGPResource* MainArchive = nullptr;  // not owned
  TGPResource* ClassArchive = nullptr;
  TGPResource* InterfaceArchive = nullptr;
  TGPMap* Map = nullptr;
  TGPStructure* Selection = nullptr;  // the player's paddle, not owned
  TListOrder Orders;
  TListAskMove AskMoves;
  TExecuteLine Commands;
  std::unique_ptr<class TGP_CMD0> Executor;
  TGPStructure* Mouse = nullptr;  // the mouse sprite (TGPMouse), owned
  int32_t MouseX = 0;
  int32_t MouseY = 0;
  int32_t PrevMouseX = 0;
  int32_t PrevMouseY = 0;
  int32_t MouseDX = 0;
  int32_t MouseDY = 0;
  int32_t WorldMouseX = 0;
  int32_t WorldMouseY = 0;
  std::unique_ptr<TListNation> Nations;
  TListStructure* GameInterfaces = nullptr;  // owned with its members
  std::unique_ptr<TGPTimer> Timer;
  uint8_t FrameCounter = 0;
  uint8_t FrameSkip = 0;
  uint32_t PlayTicks = 0;
  uint32_t LastClock = 0;
  uint32_t PlayTime = 0;
  TGPData Data;
  TConditionKernel Condition = TConditionKernel::InterfaceOnly;
  int32_t LifeDelay = 0;
  TLevelStream* LevelStream = nullptr;  // owned
  int32_t ViewLeft = 0;
  int32_t ViewTop = 0;
  TGPStructure* FocusedControl = nullptr;  // not owned
  TGPStructure* ActiveForm = nullptr;      // not owned

  TNotifyEvent OnPUSH;
  TCreateGamesEvent OnGPCreateGames;
  TNotifyEvent OnDestroyGames;
  TNotifyEvent OnGPNextLevel;
  TNotifyEvent OnGPNewLife;
  TNotifyEvent OnGPEndLife;
  TSortNationEvent OnGPSortNation;
  // OnGPMove (inherited) fires at the end of every world step while playing.
  TNotifyEvent OnDestroy;
  TNotifyEvent OnDraw;
  TCheckVelocityEvent OnCheckVelocity;
  TConditionKernelEvent OnCondition;
  TKeyEvent OnGPKeyDown;
  TOnEventLog OnEventLog;
  TNationCreatedEvent OnNationCreated;
  TPollInputEvent OnPollInput;

  bool Paused = false;
  uint8_t Options = 2;  // 2: hover tracking on
  int32_t ColorKey = 0;
  TDirectDrawSurface* BackSurface = nullptr;  // not owned

 private:
  TGPKernelServices DefaultServices_;
  TGPKernelServices* Services_;
  bool DrawFaultLogged_ = false;  // the running draw fault was logged
};

// The command executor: runs one record of the command queue.
class TGP_CMD0 : public TGPStructure {
 public:
  TGP_CMD0(TGPStructure* Parent, int32_t IDClass) : TGPStructure(Parent, IDClass) {}
  std::string_view ClassName() const override { return "TGP_CMD0"; }
  void ExecuteCommand(uint32_t* Record);

 private:
  void PlayPositionalSound(const uint32_t* Record);
};

// The kernel, set by its constructor; the one-kernel guard.
extern TGPKernel* ActiveKernel;
// The living kernel, cleared by its destructor.
extern TGPKernel* CurrentKernel;
// Set while DrawForms draws the background forms: hover switches are ignored meanwhile.
extern bool DrawingForms;
// Screen mouse position shared with the widgets.
extern int32_t GlobalMouseX;
extern int32_t GlobalMouseY;

// Lets tests create one kernel after another; the program never calls it.
void ResetKernelGuard();

// Milliseconds of the play clock (the 32-bit multimedia clock).
uint32_t KernelClock();
