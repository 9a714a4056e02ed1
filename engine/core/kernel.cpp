/*
 * Builds, resets and tears down the single kernel and routes calls to its parts: pools, nations,
 * music, forms, mouse and keyboard. Game rules enter through optional On... callbacks, while
 * registries, widgets and music are reached through the services object. The constructor leaves
 * the timer disabled, and Start enables it and installs Tick as its handler. ClearLevel and the
 * destructor both depend on their order of release: data fields go before the widgets bound to
 * them, and nations before the pools are cleared. Form methods do not show or hide anything
 * themselves but queue records in Commands.
 */
#include "engine/core/kernel.h"

#include <vector>

#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/media/timer.h"
#include "engine/resources/class_lists.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/files.h"

TGPKernel* ActiveKernel = nullptr;
TGPKernel* CurrentKernel = nullptr;
bool DrawingForms = false;
int32_t GlobalMouseX = 0;
int32_t GlobalMouseY = 0;

// The destructor leaves ActiveKernel set, so without this call a second constructor throws even
// after the first kernel is gone.
void ResetKernelGuard() { ActiveKernel = nullptr; }

uint32_t KernelClock() { return plat::TimeGetTime(); }

namespace {

// Indexed directly by Kind, so slot 0 stays unused.
TGPStructurePool* InstalledPools[4] = {nullptr, nullptr, nullptr, nullptr};

// The object pool of the game-object unit, seen through the pool interface.
class TObjectPoolAdapter : public TGPStructurePool {
 public:
  TGPStructure* Take(TGPStructure* Owner, int32_t IDClass, bool Flag, TGPStructure*) override {
    return ObjectPool().Extract(Owner, IDClass, Flag);
  }
  void Recycle(TGPStructure* S) override {
    // A structure that is not a TGPObject is ignored here.
    if (auto* O = dynamic_cast<TGPObject*>(S)) ObjectPool().Recycle(O);
  }
  void Clear() override { ObjectPool().Clear(); }
};

// Frees the nations a list holds after resetting them: nothing refers to them afterwards.
void ResetAndFreeNations(TListNation& Nations) {
  // The pointers are copied before the reset, so the deletes do not depend on what the list still
  // holds.
  std::vector<TGPNation*> Gone(Nations.begin(), Nations.end());
  Nations.ResetAll();
  for (TGPNation* N : Gone) delete N;
}

void ClearPools() {
  for (int32_t Kind = 1; Kind <= 3; ++Kind)
    if (TGPStructurePool* P = GetStructurePool(Kind)) P->Clear();
}

}  // namespace

void SetStructurePool(int32_t Kind, TGPStructurePool* Pool) {
  if (Kind >= 1 && Kind <= 3) InstalledPools[Kind] = Pool;
}

// An installed pool takes precedence. Only kind 2 has a fallback, the object pool adapter, built
// on first use; kinds 1 and 3 give nullptr until a pool is installed, and callers must check for
// that.
TGPStructurePool* GetStructurePool(int32_t Kind) {
  if (Kind < 1 || Kind > 3) return nullptr;
  if (InstalledPools[Kind] != nullptr) return InstalledPools[Kind];
  if (Kind == 2) {
    static TObjectPoolAdapter Objects;
    return &Objects;
  }
  return nullptr;
}

// With null AServices, Services_ points at the kernel's own DefaultServices_ member, so the other
// methods use it without a null check.
TGPKernel::TGPKernel(TGPDraw* ADraw, plat::TDXInput* AInput, TDirectSound* ASound,
                     TGPKernelServices* AServices)
    : TGPStructure(nullptr, -1), Services_(AServices ? AServices : &DefaultServices_) {
  // Throwing here skips the destructor of the rejected kernel, so the globals and resources of the
  // first one are left alone.
  if (ActiveKernel != nullptr)
    throw EGPKernelError(plat::FromUtf8("Повторное распределение экземпляра класса TGPKernel"));
  ActiveKernel = this;
  DrawDevice = ADraw;
  Input = AInput;
  BackSurface = Services_->BackSurface();

  Timer = std::make_unique<TGPTimer>();
  // Activation brings LastClock up to the present, so the inactive time does not remain between it
  // and the next clock reading.
  Timer->OnActivate = [this](TGPTimer*) { ResetClock(); };
  Timer->SetThreadPriority(TGPTimer::TThreadPriority::Normal);

  Services_->CreateRegistries(*this);

  Timer->Enabled = false;
  Timer->SetActiveOnly(true);
  Timer->SetInterval(TimerInterval);

  AttachedEffects = new TListStructure();
  Executor = std::make_unique<TGP_CMD0>(this, 0);
  Nations = std::make_unique<TListNation>();

  FrameCounter = 0;
  FrameSkip = 0;
  CurrentKernel = this;
  Selection = nullptr;
  GameInterfaces = nullptr;

  Sound = ASound;
  SoundState = TSoundState{};
  SoundState.SoundAvailable = ASound != nullptr;
  SoundState.SoundEnabled = true;
  SoundState.MusicAvailable = false;
  SoundState.Voices = SoundState.SoundEnabled ? 16 : 0;

  Paused = false;
  Options = 2;
  ColorKey = 0;
  PlayTime = 0;
  LastClock = 0;
  Condition = TConditionKernel::InterfaceOnly;
}

TGPKernel::~TGPKernel() {
  // The timer is silenced first so that no new tick is scheduled on a kernel whose parts are being
  // freed.
  if (Timer) {
    Timer->SetOnTimer(nullptr);
    Timer->Enabled = false;
  }
  if (Music != nullptr) Services_->StopMusic(Music);
  // The handler runs while the nations, map and widgets still exist.
  if (OnDestroy) OnDestroy(this);

  // Only the nations are freed here. The list object itself lives until the end, so cleanup in
  // between can still reach Nations.
  if (Nations) ResetAndFreeNations(*Nations);
  if (AttachedEffects != nullptr) {
    AttachedEffects->ReleaseAll();
    delete AttachedEffects;
    AttachedEffects = nullptr;
  }
  if (Map != nullptr) {
    Map->Clear();
    delete Map;
    Map = nullptr;
  }
  // The display widgets still hold their fields: unbind them before the widgets go.
  Data.Clear();
  Services_->ClearClassCaches();
  // Pooled objects still name this kernel and the nations just freed.
  ClearPools();
  Executor.reset();
  // An exception leaving a destructor would end the program, so failures in this step are
  // swallowed and the remaining releases still run.
  try {
    Services_->FreeRegistries(*this);
    delete GameInterfaces;
    GameInterfaces = nullptr;
  } catch (...) {
  }
  // Cleared after the widgets are deleted, so their destructors can still find the kernel through
  // it.
  CurrentKernel = nullptr;
  if (Music != nullptr) Services_->FreeMusic(Music);
  Music = nullptr;
  Timer.reset();
  delete Mouse;
  Mouse = nullptr;
  if (LevelStream != nullptr) Services_->FreeLevelStream(LevelStream);
  LevelStream = nullptr;
  Names.reset();
  Nations.reset();
}

void TGPKernel::Start() {
  Timer->Enabled = true;
  // Assigning the handler restarts the schedule, which wakes the worker.
  Timer->SetOnTimer([this](TGPTimer*) { Tick(); });
}

// The new value is stored first, so the handler already sees it in Condition.
void TGPKernel::SetCondition(TConditionKernel C) {
  Condition = C;
  if (OnCondition) OnCondition(this, C);
}

void TGPKernel::CreateGames(const std::string& GameName) {
  if (OnGPCreateGames) OnGPCreateGames(this, GameName);
}

void TGPKernel::DestroyGames() {
  if (OnDestroyGames) OnDestroyGames(this);
}

void TGPKernel::NextLevel(TGPStructure* Sender) {
  if (OnGPNextLevel) OnGPNextLevel(Sender);
}

void TGPKernel::NewLife() {
  if (OnGPNewLife) OnGPNewLife(this);
}

void TGPKernel::EndLife() {
  if (OnGPEndLife) OnGPEndLife(this);
}

// Frees the nations with OnPUSH switched off, so structures released on the way are not reported
// to the game. The handler is put back on both the normal and the exception path. Condition is set
// directly, which means OnCondition does not fire.
void TGPKernel::FinishNations() {
  Condition = TConditionKernel::Finished;
  TNotifyEvent Saved = std::move(OnPUSH);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  OnPUSH = nullptr;
  try {
    Nations->FreeAll();
  } catch (...) {
    OnPUSH = std::move(Saved);
    throw;
  }
  OnPUSH = std::move(Saved);
  // The paddle went with its nation: the selection must not name it any longer.
  Selection = nullptr;
}

// Finds the nation by linear search and creates it on a miss, so a caller gets a nation for any
// key. The key is set before the callbacks run, and sorting comes last so that it sees whatever
// OnNationCreated changed.
TGPNation* TGPKernel::NationByKey(int32_t NationKey) {
  for (TGPNation* N : *Nations)
    if (N->Key == NationKey) return N;
  auto* N = new TGPNation(this, 1);  // appends itself to Nations
  N->Key = NationKey;
  if (OnNationCreated) OnNationCreated(N);
  if (OnGPSortNation) OnGPSortNation(Nations.get());
  return N;
}

TGPStructure* TGPKernel::AllocStructure(int32_t Kind, TGPStructure* AOwner, int32_t AIDClass,
                                        bool Flag, TGPStructure* PhantomClass) {
  TGPStructurePool* P = GetStructurePool(Kind);
  if (P == nullptr) return nullptr;
  TGPStructure* S = P->Take(AOwner, AIDClass, Flag, PhantomClass);
  // A recycled structure may still carry the frame of its previous use.
  if (S != nullptr) S->Frame = 0;
  return S;
}

// OnPUSH runs after the pool has taken S back, and also when no pool exists for Kind.
void TGPKernel::ReleaseStructure(int32_t Kind, TGPStructure* S) {
  if (TGPStructurePool* P = GetStructurePool(Kind)) P->Recycle(S);
  if (OnPUSH) OnPUSH(S);
}

void TGPKernel::ClearLevel() {
  // The display widgets write into their fields' references when the fields go: clear the
  // fields while the widgets still exist.
  Data.Clear();
  delete GameInterfaces;
  GameInterfaces = nullptr;
  // Empties the list but keeps the list object, which the next level fills again through
  // NationByKey.
  ResetAndFreeNations(*Nations);
  AttachedEffects->ReleaseAll();
  if (Map != nullptr) {
    Map->Clear();
    // If cells remain after Clear, cell 0 is given class -1.
    if (Map->CellCount() > 0) Map->GetCell(0)->SetIDClass(-1);
  }
  // Cached class data is dropped and the registries are rebuilt before the archives are freed.
  Services_->ClearClassCaches();
  Services_->RecreateLevelRegistries(*this);
  ClearPools();
  Services_->FreeArchive(ClassArchive);
  ClassArchive = nullptr;
  Services_->FreeArchive(InterfaceArchive);
  InterfaceArchive = nullptr;
  // The selected paddle was not owned here, so the pointer is dropped with the level.
  Selection = nullptr;
  ResetGameFields();
}

// Replaces any existing player. MusicReady stays false until the new one is fully set up, so an
// exception on the way leaves it false. The other music methods test MusicAvailable and Music, so
// they do nothing without a MIDI output or a player.
void TGPKernel::CreateMusic(TMusicNotify OnNotify) {
  if (Music != nullptr) {
    Services_->StopMusic(Music);
    Services_->FreeMusic(Music);
    Music = nullptr;
  }
  SoundState.MusicReady = false;
  try {
    Music = Services_->CreateMusic(std::move(OnNotify));
    SoundState.MusicAvailable = Services_->MidiOutputDevices() != 0;
    if (Music != nullptr) Services_->InitVolume(Music);
    SoundState.MusicReady = Music != nullptr;
  } catch (...) {
    // Without music the game plays on; the music services then do nothing.
  }
}

void TGPKernel::PollMusic() {
  if (SoundState.MusicAvailable && Music != nullptr) Services_->ProcessMusicQueue(Music);
}

void TGPKernel::UpdateMusic() { PollMusic(); }

void TGPKernel::SetMusicRepeat(bool B) {
  if (SoundState.MusicAvailable && Music != nullptr) Services_->SetMusicRepeat(Music, B);
}

void TGPKernel::SetMusicAutoPlay(bool B) {
  if (SoundState.MusicAvailable && Music != nullptr) Services_->SetMusicAutoPlay(Music, B);
}

bool TGPKernel::PlayMusic(const std::string& MusicName, bool Loop, bool Resume) {
  if (!SoundState.MusicAvailable || Music == nullptr || MusicName.empty()) return false;
  // Names come from level sets: only a plain file name inside the music folder is played.
  if (!plat::IsPlainFileName(MusicName)) return false;
  // The path is a plain concatenation, so MidiDir must end with a separator.
  return Services_->PlayMusic(Music, ResourceDirs().MidiDir + MusicName, Loop, Resume);
}

// Queues a modal show and moves the cursor only if it lies outside the form. The edges count as
// inside: a form at X 100 with width 200 accepts 100 to 300. A non-null result means the form was
// found, not that it is already visible.
TGPStructure* TGPKernel::OpenForm(const std::string& FormName, TGPStructure* A, int32_t B) {
  TGPStructure* F = FindChild(FormName);
  if (F == nullptr) return nullptr;
  const TPoint P = Services_->WidgetPosition(F);
  const bool Inside = MouseX >= P.X && MouseX <= P.X + F->PatternWidth && MouseY >= P.Y &&
                      MouseY <= P.Y + F->PatternHeight;
  if (!Inside) SetCursorToObject(F);
  Commands.PutShowModal(F, A, B);
  return F;
}

// Unlike OpenForm, this moves the cursor even when it is already over the form, and the queued
// show is not modal.
TGPStructure* TGPKernel::ShowForm(const std::string& FormName, TGPStructure* A, int32_t B) {
  TGPStructure* F = FindChild(FormName);
  if (F == nullptr) return nullptr;
  SetCursorToObject(F);
  Commands.PutShow(F, A, B);
  return F;
}

TGPStructure* TGPKernel::CloseForm(const std::string& FormName) {
  TGPStructure* F = FindChild(FormName);
  // A form that is already hidden gets no command, but is still returned.
  if (F != nullptr && F->Visible) Commands.PutHide(F);
  return F;
}

// The old position must be saved before it is overwritten, as the delta comes from it. Going from
// 100 to 130 gives MouseDX 30, and with the map view at 500 WorldMouseX becomes 630. No range
// check is made here.
void TGPKernel::SetMouseX(int32_t X) {
  PrevMouseX = MouseX;
  MouseX = X;
  MouseDX = X - PrevMouseX;
  GlobalMouseX = X;
  WorldMouseX = Map != nullptr ? Map->GetViewX() + X : X;
}

void TGPKernel::SetMouseY(int32_t Y) {
  PrevMouseY = MouseY;
  MouseY = Y;
  MouseDY = Y - PrevMouseY;
  GlobalMouseY = Y;
  WorldMouseY = Map != nullptr ? Map->GetViewY() + Y : Y;
}

void TGPKernel::MoveMouse(int32_t DX, int32_t DY) {
  // The sums use 64 bits so that a large delta cannot overflow before the range test.
  const int64_t NX = static_cast<int64_t>(MouseX) + DX;
  const int64_t NY = static_cast<int64_t>(MouseY) + DY;
  // A step that leaves the range is dropped, not clamped, and each axis is judged alone: from X
  // 790 a DX of 20 gives 810, so X stays 790 while Y may still move.
  if (NX >= 0 && NX <= 800) SetMouseX(static_cast<int32_t>(NX));
  if (NY >= 0 && NY <= 600) SetMouseY(static_cast<int32_t>(NY));
}

void TGPKernel::SetCursorKind(int32_t K) {
  if (Mouse != nullptr) Mouse->SetIDClass(K);
}

// Moves the system cursor to the centre of S. For an object at X 300 with HalfWidth 16, ViewLeft
// 10 and HomeX 200 this gives 300 + 10 + 16 - 200 = 126. A null S, or one that is neither object
// nor widget, sends the cursor to 0, 0.
void TGPKernel::SetCursorToObject(TGPStructure* S) {
  int32_t X = 0, Y = 0;
  if (auto* O = dynamic_cast<TGPObject*>(S)) {
    // The object's screen point: play field to screen through the map's home position, on
    // each axis with that axis's own origin.
    X = O->GetX() + ViewLeft + O->HalfWidth;
    Y = O->GetY() + ViewTop + O->HalfHeight;
    if (Map != nullptr) {
      X -= Map->HomeX;
      Y -= Map->HomeY;
    }
  } else if (S != nullptr && Services_->IsWidget(S)) {
    // Widgets are placed in screen pixels already.
    const TPoint P = Services_->WidgetPosition(S);
    X = P.X + ViewLeft + S->HalfWidth;
    Y = P.Y + ViewTop + S->HalfHeight;
  }
  Services_->SetCursorPos(X, Y);
}

// Tracks the hovered widget while bit 2 of Options is set. A null W clears the hover and the
// pending click without calling OnGPExit.
void TGPKernel::UpdateMouseOver(TGPStructure* W) {
  if ((Options & 2) == 0) return;
  if (W == nullptr) {
    if (Mouse != nullptr) {
      Services_->SetHoveredWidget(Mouse, nullptr);
      Services_->DropPendingClick(Mouse);
    }
    return;
  }
  if (Mouse == nullptr) return;
  TGPStructure* Old = Services_->HoveredWidget(Mouse);
  // Only a widget of strictly lower depth is refused; at equal depth the newcomer takes over.
  if (Old != nullptr && Services_->WidgetDepth(W) < Services_->WidgetDepth(Old)) return;
  if (DrawingForms || W == Old) return;
  // Enter fires before exit, and the hovered widget is stored last, so both handlers still find
  // the old one recorded in Mouse.
  if (W->OnGPEnter) W->OnGPEnter(W);
  if (Old != nullptr && Old->OnGPExit) Old->OnGPExit(Old);
  Services_->SetHoveredWidget(Mouse, W);
}

void TGPKernel::SetFocusedControl(TGPStructure* C) {
  if (C == nullptr) {
    FocusedControl = nullptr;
    return;
  }
  // Something that is not a control leaves the present focus untouched; only nullptr clears it.
  if (C != FocusedControl && Services_->IsControl(C)) FocusedControl = C;
}

// Offers the key to the game handler, then to the focused control, then to its edit text. KeyCode
// is passed by reference, and a stage that sets it to 266 stops the later ones. The control stage
// runs only in InterfaceOnly, whereas text editing does not depend on the condition.
void TGPKernel::KeyDown(TGPStructure* Sender, uint16_t& KeyCode, TShiftState Shift) {
  constexpr uint16_t Consumed = 266;
  if (OnGPKeyDown) OnGPKeyDown(Sender, KeyCode, Shift);
  if (KeyCode == Consumed) return;
  if (Condition == TConditionKernel::InterfaceOnly && FocusedControl != nullptr &&
      Services_->IsControl(FocusedControl))
    Services_->ControlKeyDown(FocusedControl, KeyCode);
  // Both are tested again because the control's handler may have consumed the key or dropped the
  // focus.
  if (KeyCode == Consumed || FocusedControl == nullptr) return;
  std::string* Text = Services_->EditText(FocusedControl);
  if (Text == nullptr) return;
  const auto Low = static_cast<char>(KeyCode & 0xFF);
  if (KeyCode == 8) {
    if (!Text->empty()) Text->pop_back();
  } else if (KeyCode == 13) {
    // Editing ends while FocusedControl still names the control; clearing the focus first would
    // lose it.
    Services_->EndEditing(FocusedControl);
    SetFocusedControl(nullptr);
  } else if ((Low >= '0' && Low <= '9') || (Low >= 'A' && Low <= 'Z')) {
    Text->push_back(Low);
  }
}

void TGPKernel::EventLog(const std::string& LogName, const std::string& Msg) {
  if (OnEventLog) OnEventLog(this, LogName, Msg);
}

void TGPKernel::SetLevelStream(TLevelStream* S) {
  if (S != nullptr && S != LevelStream) LevelStream = S;
}

void TGPKernel::AddNames(const plat::TStringList* List) {
  if (List == nullptr) return;
  if (!Names) Names = std::make_unique<plat::TStringList>();
  // Names is searched before each addition, so repeats within List are dropped as well as names
  // already held.
  for (int32_t I = 0; I < List->Count(); ++I)
    if (Names->IndexOf((*List)[I]) < 0) Names->Add((*List)[I]);
}

int32_t TGPKernel::GetScreenWidth() { return Services_->ViewWidth(); }
int32_t TGPKernel::GetScreenHeight() { return Services_->ViewHeight(); }

// Replaces the handler set in the constructor, so a new one must call ResetClock itself if
// activation is still to refresh LastClock.
void TGPKernel::SetOnActivate(std::function<void(TGPTimer*)> H) { Timer->OnActivate = std::move(H); }
void TGPKernel::SetOnDeactivate(std::function<void(TGPTimer*)> H) {
  Timer->OnDeactivate = std::move(H);
}

void TGPKernel::ResetClock() { LastClock = KernelClock(); }

// The destructor deletes the map held at that time, so M must be allocated with new.
void TGPKernel::SetMap(TGPMap* M) { Map = M; }

void TGPKernel::SetMouse(TGPStructure* M) {
  // Without this test, setting the same sprite again would delete it and keep the dangling
  // pointer. A null M frees the current sprite and leaves none.
  if (M == Mouse) return;
  delete Mouse;
  Mouse = M;
}
