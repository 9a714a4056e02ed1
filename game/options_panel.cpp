/*
 * Moves the player's settings between the options panel's widgets and the devices. Show fills the
 * widgets from the devices and the configuration; the check boxes and sliders then act on the
 * devices at once, while edited keys stay in the grid until Hide reads them back and stores them.
 * The grid holds key names rather than codes, so TKeyNames has to translate both ways without
 * ambiguity. The OK button is disabled while a cell editor is in use and enabled again once the
 * edit ends.
 */
#include "game/options_panel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/core/command_queue.h"
#include "engine/core/kernel.h"
#include "engine/interface/button.h"
#include "engine/interface/check_box.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/grid.h"
#include "engine/interface/track_bar.h"
#include "engine/resources/archive.h"
#include "engine/resources/utils.h"
#include "platform/format.h"
#include "platform/string_list.h"

namespace {

using plat::TDXInputStates;

// KeyOk compares the whole set with this one, so Enter held together with another key does not
// match.
const TDXInputStates kEnterKey{plat::ButtonState(12)};

constexpr int32_t kBackspace = 8;
constexpr int32_t kEnter = 13;
constexpr int32_t kEsc = 27;

// A null panel, a missing child and a child of another type all give nullptr, so callers need a
// single test.
template <class W>
W* ChildAs(TGPStructure* Panel, std::string_view Name) {
  return Panel != nullptr ? dynamic_cast<W*>(Panel->FindChild(Name)) : nullptr;
}

// The owner form of a widget, or the widget itself when it is a plain form.
TGPStructure* OwnerPanel(TGPStructure* Widget) {
  auto* W = dynamic_cast<TGPInterface*>(Widget);
  while (W != nullptr) {
    if (W->ClassName() == "TGPForm") return W;
    // The owner widget is followed first and the structure's parent only when there is none; a
    // parent that is no interface widget ends the climb with nullptr.
    W = W->OwnerWidget != nullptr ? W->OwnerWidget : dynamic_cast<TGPInterface*>(W->Parent);
  }
  return nullptr;
}

// The integer part of a real value; nullopt when it does not fit an int32.
std::optional<int32_t> Truncated(double V) {
  // The range is tested before the cast, because converting NaN or an out-of-range double to an
  // integer is undefined. The fraction is cut towards zero: -7.9 gives -7.
  if (!std::isfinite(V) || V < -2147483648.0 || V > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(std::trunc(V));
}

}  // namespace

// Both ends of a range are refused: 31 and 33 are turned away, but 32 lies between two ranges and
// is accepted. Codes of 0 and below pass here, so a caller that can have them must test for them
// itself.
bool KeyRefusedForAssignment(int32_t Code) {
  struct Range {
    int32_t From, To;
  };
  static constexpr Range kRefused[] = {{1, 15},    {20, 31},   {33, 36},   {45, 47},  {91, 93},
                                       {96, 105},  {144, 145}, {186, 192}, {219, 222}};
  if (Code > 223) return true;
  for (const Range& R : kRefused)
    if (Code >= R.From && Code <= R.To) return true;
  return false;
}

// ---------------------------------------------------------------- key names

void TKeyNames::Load(TGPResource* Archive, const std::string& Language) {
  // Both maps are emptied first, so a missing archive or an unreadable string leaves the names of
  // the engine in use.
  Local_.clear();
  Engine_.clear();
  if (Archive == nullptr) return;
  std::string Text;
  try {
    Text = Archive->ReadString("Strings", plat::Format("KeyNames_%S", {Language}));
  } catch (const std::exception&) {
    return;
  }
  plat::TStringList Lines;
  Lines.SetText(Text);
  for (int32_t I = 0; I < Lines.Count(); ++I) {
    const std::string& Line = Lines[I];
    const size_t Eq = Line.find('=');
    // The line is split at its first equals sign, so "A=B=C" shows A as "B=C". Lines with nothing
    // on either side of it are skipped.
    if (Eq == std::string::npos || Eq == 0 || Eq + 1 >= Line.size()) continue;
    const std::string EngineName = Line.substr(0, Eq);
    const std::string Shown = Line.substr(Eq + 1);
    // A name must lead back to one key only; a clash keeps the first line.
    if (TextToKey(EngineName) < 0 || Local_.count(EngineName) != 0 || Engine_.count(Shown) != 0) continue;
    // The two maps are filled together and must stay exact inverses, since Code undoes what Name
    // shows.
    Local_[EngineName] = Shown;
    Engine_[Shown] = EngineName;
  }
}

std::string TKeyNames::Name(int32_t Code) const {
  const std::string EngineName = KeyToText(Code);
  const auto It = Local_.find(EngineName);
  return It != Local_.end() ? It->second : EngineName;
}

int32_t TKeyNames::Code(const std::string& Name) const {
  if (Name.empty()) return -1;
  // Shown names are looked up before engine names, so a local name that equals another key's
  // engine name means the key that displays it.
  const auto It = Engine_.find(Name);
  if (It != Engine_.end()) return TextToKey(It->second);
  // An engine name that a local one replaces is not shown, so it reads back as nothing.
  if (Local_.count(Name) != 0) return -1;
  return TextToKey(Name);
}

// ---------------------------------------------------------------- the panel

TOptionsPanel::TOptionsPanel(TGPKernel& Kernel, THost Host) : K_(Kernel), Host_(std::move(Host)) {
  // The parameter has been moved from by now, so the names are read through the member.
  Names_.Load(Host_.MainArchive, Host_.Language);
}

void TOptionsPanel::Register(THandlerRegistry& Handlers) {
  using Notify = void(TGPStructure*);
  using Keys = void(TGPStructure*, const TDXInputStates&);
  using KeyDown = void(TGPStructure*, uint16_t&, TShiftState);
  auto N = [this, &Handlers](const char* Name, void (TOptionsPanel::*Fn)(TGPStructure*)) {
    // The stored functions hold a plain pointer to this panel, which must outlive any call made
    // through the registry.
    Handlers.Register<Notify>(Name, std::function<Notify>([this, Fn](TGPStructure* S) { (this->*Fn)(S); }));
  };
  N("On_Link_OptionPanel_Show", &TOptionsPanel::Show);
  N("On_Link_OptionPanel_Hide", &TOptionsPanel::Hide);
  N("On_Link_OptionPanel_Ok", &TOptionsPanel::Ok);
  N("On_Link_OptionPanel_Reset", &TOptionsPanel::Reset);
  N("On_Link_OptionPanel_Wav_Value", &TOptionsPanel::EffectsVolume);
  N("On_Link_OptionPanel_MIDI_Value", &TOptionsPanel::MusicVolume);
  N("On_Link_OptionGrid_Click", &TOptionsPanel::GridClick);
  N("On_Link_OptionGrid_Exit", &TOptionsPanel::GridExit);
  N("On_Link_cWav_cMIDI_Button", &TOptionsPanel::SwitchBox);
  Handlers.Register<Keys>("On_Link_Option_DXKey_Ok",
                          std::function<Keys>([this](TGPStructure* S, const TDXInputStates& K) { KeyOk(S, K); }));
  // Key is passed on by reference, so the value SetKey writes into it reaches the caller.
  Handlers.Register<KeyDown>("On_Link_KeyDown_SetKey",
                             std::function<KeyDown>([this](TGPStructure* S, uint16_t& Key, TShiftState) { SetKey(S, Key); }));
}

void TOptionsPanel::Log(const std::string& Tag, const std::string& Text) const {
  if (Host_.Log) Host_.Log(Tag, Text);
}

// Looked up by name on each call, so no pointer to the form is kept; nullptr when it is absent or
// not a TGPForm.
TGPStructure* TOptionsPanel::Panel() const { return dynamic_cast<TGPForm*>(K_.FindChild("OptionPanel")); }

TGPCustomGrid* TOptionsPanel::Grid() const { return ChildAs<TGPCustomGrid>(Panel(), "CG_KeyAssigns"); }

void TOptionsPanel::EnableOk(bool Enabled) {
  if (auto* B = ChildAs<TGPButton>(Panel(), "TB_Start_Option")) B->SetEnabled(Enabled);
}

bool TOptionsPanel::EditorOpen(const TGPCustomGrid& G) const {
  const TGPEdit* E = G.GetEditor();
  return E != nullptr && E->Visible && E->GetEnabled();
}

// Closes the cell editor without going through EndEdit, then hides and disables the edit widget,
// so EditorOpen no longer counts it as open. The focus is cleared only when the grid itself holds
// it.
void TOptionsPanel::DropEditor(TGPCustomGrid& G) {
  G.DropEdit();
  if (auto* E = ChildAs<TGPEdit>(OwnerPanel(&G), G.NameEdit)) {
    E->Visible = false;
    E->SetEnabled(false);
  }
  if (K_.FocusedControl == &G) K_.SetFocusedControl(nullptr);
}

// Column 0 shows the first code of a row's assignment; further codes of the row are not displayed.
// Without assignments the cells are blanked, and Hide then stores nothing because it gets no
// assignments either.
void TOptionsPanel::ShowKeys(TGPCustomGrid& G) {
  const std::optional<TKeyAssignList> Keys = Host_.Devices ? Host_.Devices->KeyAssignments() : std::nullopt;
  for (int32_t Row = 0; Row < kKeyRows; ++Row)
    G.SetCell(0, Row, Keys ? Names_.Name((*Keys)[static_cast<size_t>(Row)][0]) : std::string());
}

void TOptionsPanel::Show(TGPStructure* Sender) {
  auto* P = dynamic_cast<TGPForm*>(Sender);
  if (P == nullptr || P->ClassName() != "TGPForm") return;
  if (Host_.CursorToWidget) Host_.CursorToWidget(P, "TB_Start_Option");
  if (auto* G = ChildAs<TGPCustomGrid>(P, "CG_KeyAssigns")) {
    G->Pressed = false;
    G->SelCol = G->SelRow = -1;
    // The editor goes before the cells are refilled, so that no edit is left open over the fresh
    // names.
    DropEditor(*G);
    ShowKeys(*G);
  }
  TConfigDevices* D = Host_.Devices;
  // A default state takes the configuration's place when the host has none.
  const TConfigState NoState;
  const TConfigState& State = Host_.Config ? *Host_.Config : NoState;

  if (auto* Box = ChildAs<TGPCheckBox>(P, "CB_cMouse")) {
    Box->SetEnabled(!State.NoMouse);
    if (!State.NoMouse) Box->Checked = D ? D->MouseControl(State.MouseControl) : State.MouseControl;
  }
  if (auto* Box = ChildAs<TGPCheckBox>(P, "CB_cJoystick")) {
    const bool Usable = !State.NoJoystick && D != nullptr && D->HasJoystick();
    Box->SetEnabled(Usable);
    if (Usable) Box->Checked = D->JoystickEnabled();
  }

  auto* Wav = ChildAs<TGPCheckBox>(P, "CB_cWav");
  auto* WavValue = ChildAs<TGPTrackBar>(P, "TB_WavValue");
  const bool EffectsUsable = D != nullptr && D->SoundDeviceOpen() && D->SoundEnabled();
  if (Wav != nullptr) {
    Wav->SetEnabled(EffectsUsable);
    // The filter holds back sound commands while these bits are set, so the box is checked when
    // they are clear.
    if (EffectsUsable) Wav->Checked = (D->CommandFilter() & kSoundCommandFilter) == 0;
  }
  if (WavValue != nullptr) {
    if (!EffectsUsable) {
      WavValue->SetEnabled(false);
    } else if (WavValue->Max > WavValue->Min) {
      WavValue->SetEnabled(Wav != nullptr && Wav->Checked);
      const double Span = static_cast<double>(WavValue->Max) - WavValue->Min;
      // The reverse of EffectsVolume. On a bar of 0 to 10, volume 0 gives 10 and kMinSliderVolume
      // gives 0; anything quieter falls below Min and is raised to it.
      const double V = WavValue->Max - (-static_cast<double>(D->EffectsVolume())) * Span / -kMinSliderVolume;
      WavValue->Value = std::max(WavValue->Min, Truncated(V).value_or(WavValue->Min));
    }
  }

  auto* Midi = ChildAs<TGPCheckBox>(P, "CB_cMIDI");
  auto* MidiValue = ChildAs<TGPTrackBar>(P, "TB_MIDIValue");
  const bool Music = D != nullptr && D->MusicAvailable();
  // The slider depends on the check box: without the box it is disabled even when music is
  // available.
  if (Music && Midi != nullptr) {
    Midi->SetEnabled(true);
    Midi->Checked = D->MusicEnabled();
    if (MidiValue != nullptr && MidiValue->Max > MidiValue->Min) {
      if (D->MusicVolumeAdjustable()) {
        MidiValue->SetEnabled(Midi->Checked);
        const double Span = static_cast<double>(MidiValue->Max) - MidiValue->Min;
        const double V = MidiValue->Max - (kMaxMusicVolume - static_cast<double>(D->MusicVolume())) * Span / kMaxMusicVolume;
        // A step's volume is truncated when stored (65534 does not divide into steps), so the
        // way back rounds to the nearest step; truncating here showed one step less.
        MidiValue->Value = std::max(MidiValue->Min, Truncated(std::round(V)).value_or(MidiValue->Min));
      } else {
        MidiValue->SetEnabled(false);
      }
    }
  } else {
    if (Midi != nullptr) Midi->SetEnabled(false);
    if (MidiValue != nullptr) MidiValue->SetEnabled(false);
  }

  if (auto* B = ChildAs<TGPButton>(P, "TB_Option_Option")) B->SetEnabled(false);
  EnableOk(true);
}

// Works as a pair with GridExit: a click that opens the editor blocks OK, and leaving the grid
// frees it unless the editor is still open.
void TOptionsPanel::GridClick(TGPStructure* Sender) {
  auto* G = dynamic_cast<TGPCustomGrid*>(Sender);
  if (G != nullptr && EditorOpen(*G)) EnableOk(false);
}

void TOptionsPanel::GridExit(TGPStructure* Sender) {
  auto* G = dynamic_cast<TGPCustomGrid*>(Sender);
  if (G == nullptr || !EditorOpen(*G)) EnableOk(true);
}

void TOptionsPanel::SetKey(TGPStructure* Sender, uint16_t& Key) {
  auto* G = dynamic_cast<TGPCustomGrid*>(Sender);
  if (G == nullptr) return;
  TGPEdit* Editor = G->GetEditor();
  if (Editor == nullptr || !Editor->GetEnabled()) return;
  const int32_t Code = Key;
  // Backspace, Enter and Esc lie inside the refused ranges, so they must be recognised as editing
  // keys before that test.
  const bool Editing = Code == kBackspace || Code == kEnter || Code == kEsc;
  if (!Editing && KeyRefusedForAssignment(Code)) return;
  const std::string Name = Names_.Name(Code);
  if (!Editing && Name.empty()) {
    // A key the player could not read back in the grid is not taken.
    Log("OptionPanel", plat::Format("key %d has no name and is not assigned", {Code}));
    return;
  }
  if (Code == kBackspace) {
    EnableOk(false);
    // pop_back on an empty string is undefined, hence the test.
    if (!Editor->Text.empty()) Editor->Text.pop_back();
  } else if (Code == kEnter || Code == kEsc) {
    // Enter passes true to EndEdit and Esc passes false; both make OK available again.
    G->EndEdit(Code == kEnter);
    EnableOk(true);
  } else {
    EnableOk(false);
    const int32_t Current = G->GetCurrentRow();
    bool Taken = false;
    // Rows are compared by the name they show. The current row is left out, so pressing the key it
    // already has is accepted.
    for (int32_t Row = 0; Row < G->RowCount && !Taken; ++Row) Taken = Row != Current && G->GetCell(0, Row) == Name;
    // A key already shown on another row is refused; the editor stays open.
    if (!Taken) {
      Editor->Text = Name;
      G->EndEdit(true);
      EnableOk(true);
    }
  }
  // A key refused as a duplicate is marked as taken too; only the early returns above leave Key
  // unchanged.
  Key = kKeyTaken;
}

// Stores the key table. The editor is dropped first, so an unfinished edit is not read as a cell's
// content.
void TOptionsPanel::Hide(TGPStructure* Sender) {
  TGPStructure* P = Panel();
  TGPCustomGrid* G = ChildAs<TGPCustomGrid>(P, "CG_KeyAssigns");
  if (G == nullptr) return;
  G->Pressed = false;
  G->SelCol = G->SelRow = -1;
  DropEditor(*G);
  if (auto* E = ChildAs<TGPEdit>(OwnerPanel(Sender), G->NameEdit)) {
    E->Visible = false;
    E->SetEnabled(false);
  }
  TConfigDevices* D = Host_.Devices;
  if (D == nullptr) return;
  // Starts from the current assignments and replaces only the first code of each row, so the
  // others survive.
  std::optional<TKeyAssignList> Keys = D->KeyAssignments();
  if (!Keys) return;
  TKeyAssignList Defaults;
  DefaultKeyAssignments(Defaults);
  for (int32_t Row = 0; Row < kKeyRows; ++Row) {
    const std::string Text = G->GetCell(0, Row);
    int32_t Code = Names_.Code(Text);
    // An empty or unknown name reads back as a code below 1, which KeyRefusedForAssignment lets
    // through.
    if (Code <= 0 || KeyRefusedForAssignment(Code)) {
      // Only the panel writes these cells, so this is a damaged table: the row's default.
      Code = Defaults[static_cast<size_t>(Row)][0];
      Log("OptionPanel", plat::Format("row %d shows \"%S\", which names no key: %S is used", {Row, Text, KeyToText(Code)}));
    }
    (*Keys)[static_cast<size_t>(Row)][0] = Code;
  }
  // A failure to store is logged and goes no further, so Ok still reaches the host's Cancel.
  try {
    D->SetKeyAssignments(*Keys);
  } catch (const std::exception& E) {
    Log("OptionPanel", E.what());
  }
}

void TOptionsPanel::Ok(TGPStructure* Sender) {
  Hide(Sender);
  if (Host_.Cancel) Host_.Cancel(Sender);
}

// Only the keys return to their defaults; volumes and check boxes stay. The devices are written
// first because ShowKeys reads from them, so after a failed write the grid shows what they still
// report.
void TOptionsPanel::Reset(TGPStructure* /*Sender*/) {
  TKeyAssignList Defaults;
  DefaultKeyAssignments(Defaults);
  if (Host_.Devices != nullptr) {
    try {
      Host_.Devices->SetKeyAssignments(Defaults);
    } catch (const std::exception& E) {
      Log("OptionPanel", E.what());
    }
  }
  if (TGPCustomGrid* G = Grid()) {
    // An edit in progress would otherwise write its row back over the default.
    DropEditor(*G);
    ShowKeys(*G);
  }
  EnableOk(true);
}

// One handler serves four check boxes and tells them apart by name. Without a configuration,
// changes to State go to a local copy and end with the call.
void TOptionsPanel::SwitchBox(TGPStructure* Sender) {
  auto* Box = dynamic_cast<TGPCheckBox*>(Sender);
  if (Box == nullptr) return;
  TConfigDevices* D = Host_.Devices;
  TConfigState NoState;
  TConfigState& State = Host_.Config ? *Host_.Config : NoState;
  TGPStructure* P = OwnerPanel(Box);
  auto SwitchJoystick = [&](bool On) {
    if (D == nullptr) return;
    try {
      // With NoJoystick set, a joystick that is present is switched off whatever the box says.
      if (State.NoJoystick || !D->HasJoystick()) {
        if (D->HasJoystick()) D->SetJoystickEnabled(false);
      } else {
        D->SetJoystickEnabled(On);
      }
    } catch (const std::exception& E) {
      // A joystick that fails once is marked unusable in the state, and the next Show disables its
      // box.
      State.NoJoystick = true;
      Log("FDXInput.Joystick.Enabled", E.what());
    }
  };
  auto SetMouseControl = [&](bool On) {
    State.MouseControl = On;
    if (D != nullptr) D->SetMouseControl(On);
  };
  if (Box->Name == "CB_cWav") {
    if (D != nullptr) {
      const uint32_t Filter = D->CommandFilter();
      // Only the sound bits change; the filter's other bits are kept.
      D->SetCommandFilter(Box->Checked ? Filter & ~kSoundCommandFilter : Filter | kSoundCommandFilter);
    }
    if (auto* T = ChildAs<TGPTrackBar>(P, "TB_WavValue")) T->SetEnabled(Box->Checked);
  } else if (Box->Name == "CB_cMIDI") {
    if (D != nullptr) D->SetMusicEnabled(Box->Checked);
    K_.PollMusic();
    if (auto* T = ChildAs<TGPTrackBar>(P, "TB_MIDIValue"))
      T->SetEnabled(D != nullptr && D->MusicVolumeAdjustable() && Box->Checked);
  } else if (Box->Name == "CB_cMouse") {
    SetMouseControl(Box->Checked);
    auto* Joystick = ChildAs<TGPCheckBox>(P, "CB_cJoystick");
    // Mouse and joystick exclude each other: each box sets the other to its opposite, and the
    // mouse control and joystick settings follow.
    if (Joystick != nullptr) Joystick->Checked = !Box->Checked;
    SwitchJoystick(Joystick != nullptr && Joystick->Checked);
  } else if (Box->Name == "CB_cJoystick") {
    SetMouseControl(!Box->Checked);
    if (auto* Mouse = ChildAs<TGPCheckBox>(P, "CB_cMouse")) Mouse->Checked = !Box->Checked;
    SwitchJoystick(Box->Checked);
  } else {
    // A box with another name changes nothing and makes no sound.
    return;
  }
  // The sound is placed at the centre of the box: Left 100 and a width of 20 give 110.
  K_.Commands.PutSound(1, Sender, Box->Left + Box->PatternWidth / 2, Box->Top + Box->PatternHeight / 2, 1, 0, 1);
}

void TOptionsPanel::EffectsVolume(TGPStructure* Sender) {
  auto* T = dynamic_cast<TGPTrackBar*>(Sender);
  TConfigDevices* D = Host_.Devices;
  if (T == nullptr || D == nullptr || !D->SoundDeviceOpen()) return;
  // An empty range would divide by zero below. It is replaced by 0 to 10, and this call leaves the
  // volume alone.
  if (T->Max <= T->Min) {
    T->Min = 0;
    T->Max = 10;
    return;
  }
  // Max gives volume 0 and Min gives kMinSliderVolume, with the steps spread evenly: halfway along
  // the bar is half of kMinSliderVolume.
  const double V = -(static_cast<double>(T->Max) - T->Value) * -kMinSliderVolume / (static_cast<double>(T->Max) - T->Min);
  std::optional<int32_t> Volume = Truncated(V);
  // Past the track bar's ends the computation leaves the device's range: the middle value.
  if (!Volume || *Volume < kMinEffectsVolume || *Volume > kMaxEffectsVolume) Volume = kFallbackEffectsVolume;
  D->SetEffectsVolume(*Volume);
}

void TOptionsPanel::MusicVolume(TGPStructure* Sender) {
  auto* T = dynamic_cast<TGPTrackBar*>(Sender);
  if (T == nullptr) return;
  TConfigDevices* D = Host_.Devices;
  if (D == nullptr || !D->MusicAvailable()) {
    T->SetEnabled(false);
    return;
  }
  if (T->Max <= T->Min) return;
  // With a maximum of 65534 and a bar of 0 to 10 standing at 3, this gives 19660.2, stored as
  // 19660. Positions past the ends are clamped below.
  const double V = kMaxMusicVolume - (static_cast<double>(T->Max) - T->Value) * kMaxMusicVolume /
                                         (static_cast<double>(T->Max) - T->Min);
  D->SetMusicVolume(std::clamp(Truncated(V).value_or(0), 0, kMaxMusicVolume));
}

void TOptionsPanel::KeyOk(TGPStructure* Sender, const TDXInputStates& Keys) {
  if (Keys == kEnterKey) {
    // While the grid's editor is visible, Enter belongs to the edit and must not close the panel.
    if (auto* G = dynamic_cast<TGPCustomGrid*>(Sender); G != nullptr && G->GetEditor() != nullptr && G->GetEditor()->Visible)
      return;
    Ok(Sender);
    return;
  }
  // Other keys as on every panel (Esc leaves); the grid passes them on to nobody.
  auto* P = dynamic_cast<TGPForm*>(Sender);
  if (P != nullptr && P->ClassName() == "TGPForm" && Host_.PanelKeys) Host_.PanelKeys(Sender, Keys);
}
