/*
 * Binds the menu screens to the handlers their definitions name, then moves the player between
 * panels, message boxes and a game. The constructor fills the handler table, which must happen
 * before BuildPanels loads the definitions against it. From then on control arrives as widget
 * clicks and keys, and most handlers close one kernel form and open another, the opened form's
 * owner being the way back. The new-game panel shares the subject list and the chosen file between
 * listing, clicking and starting. The flags StartingGame_, MenuGame_ and PanelsOff_ tell a game
 * begun from these menus from one begun elsewhere.
 */
#include "game/menu_panels.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <utility>

#include "engine/core/command_queue.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/interface/button.h"
#include "engine/interface/check_box.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/grid.h"
#include "engine/interface/image_widgets.h"
#include "engine/interface/interfaces_stream.h"
#include "engine/interface/label.h"
#include "engine/resources/archive.h"
#include "engine/resources/level_stream.h"
#include "game/message_table.h"
#include "game/options_panel.h"
#include "game/save_load.h"
#include "platform/clock.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/input.h"
#include "platform/stream.h"
#include "platform/string_list.h"

namespace {

using plat::TDXInputStates;

constexpr uint16_t kReadMode = 64;  // shared read
constexpr int32_t kHelpMessage = 4;  // "the help file could not be opened"

// Enter and Esc as the default key assignment gives them (buttons 13 and 11).
const TDXInputStates kEnterKey{plat::ButtonState(12)};
const TDXInputStates kEscKey{plat::ButtonState(10)};
const TDXInputStates kUpKey{plat::isUp};
const TDXInputStates kDownKey{plat::isDown};

// A null panel gives a null child, so lookups can be chained on the result of another lookup
// without a test in between.
TGPStructure* Child(TGPStructure* Panel, std::string_view Name) {
  return Panel != nullptr ? Panel->FindChild(Name) : nullptr;
}

template <class W>
W* ChildAs(TGPStructure* Panel, std::string_view Name) {
  // A child of another class counts as absent, just like a missing one. Callers therefore test one
  // pointer, and a panel definition may leave a widget out.
  return dynamic_cast<W*>(Child(Panel, Name));
}

void SetLabel(TGPStructure* Panel, std::string_view Name, const std::string& Text) {
  if (auto* L = ChildAs<TGPLabel>(Panel, Name)) L->SetText(Text);
}

void EnableButton(TGPStructure* Panel, std::string_view Name, bool Enabled) {
  if (auto* B = ChildAs<TGPButton>(Panel, Name)) B->SetEnabled(Enabled);
}

// A short string of the 136-byte level-stream header: its length byte, then the text.
std::string HeaderString(const uint8_t* Header, size_t Offset, size_t Room) {
  // The length byte comes from the file, so it is cut to the room of the field. With Room 20 a
  // length byte of 200 gives 20 characters, and a length byte of 5 gives 5.
  const size_t Length = std::min<size_t>(Header[Offset], Room);
  return std::string(reinterpret_cast<const char*>(Header + Offset + 1), Length);
}

std::string BaseName(const std::string& FileName) {
  // The cut is at the last dot: "a.b.lv" gives "a.b". A name without a dot comes back whole.
  const size_t Dot = FileName.rfind('.');
  return Dot == std::string::npos ? FileName : FileName.substr(0, Dot);
}

// The credits grid: role and person.
constexpr std::array<std::pair<const char*, const char*>, 8> kCredits{{
    {"Producer", "Mira Solvang"},
    {"Lead Programmer", "Teodor Albrekt"},
    {"Internet Programmer", "Ilse Varnholm"},
    {"Concept Artist", "Kasimir Roen"},
    {"3D Artist", "Oda Lindqvist"},
    {"Original Music", "Jarl Feddersen"},
    {"Level Design", "Kasimir Roen"},
    {"Webmaster", "Pelle Strand"},
}};

// The order of the input states in the extended key help.
constexpr std::array<int32_t, 23> kHelpOrder{0, 1, 2, 3, 4, 5, 15, 11, 12, 7, 10, 8, 6, 13, 9, 14, 16, 17, 18, 19, 20, 21, 22};

}  // namespace

// The handlers registered here capture this object's address, so it must stay where it is for as
// long as a widget or the table can call them. Host_ is filled before the body runs, because
// RegisterHandlers copies parts of it into the options panel's host.
TMenuPanels::TMenuPanels(TGPKernel& Kernel, TMenuHost Host) : K_(Kernel), Host_(std::move(Host)) {
  RegisterHandlers();
}

// The names are the link to the interface definitions and must match them letter for letter. A
// definition that names a handler absent from this table is reported by LogMissingHandlers.
void TMenuPanels::RegisterHandlers() {
  using Notify = void(TGPStructure*);
  using Keys = void(TGPStructure*, const TDXInputStates&);
  // Turns a member function into a table entry under its name. The signature is part of the
  // registration, so click handlers go through this one and key handlers through Key below.
  auto N = [this](const char* Name, void (TMenuPanels::*Fn)(TGPStructure*)) {
    Handlers_.Register<Notify>(Name, std::function<Notify>([this, Fn](TGPStructure* S) { (this->*Fn)(S); }));
  };
  auto Key = [this](const char* Name, void (TMenuPanels::*Fn)(TGPStructure*, const TDXInputStates&)) {
    Handlers_.Register<Keys>(Name, std::function<Keys>([this, Fn](TGPStructure* S, const TDXInputStates& K) {
                               (this->*Fn)(S, K);
                             }));
  };
  auto Lambda = [this](const char* Name, std::function<Notify> Fn) { Handlers_.Register<Notify>(Name, std::move(Fn)); };
  N("On_Link_Enter_Button", &TMenuPanels::EnterButton);
  N("On_Link_Exit_Button", &TMenuPanels::ExitButton);
  N("On_Link_MainPanel_Show", &TMenuPanels::MainPanelShow);
  N("On_Link_NewGame_Show", &TMenuPanels::NewGameShow);
  Lambda("On_Link_OnClick_Option", [this](TGPStructure*) { OpenFromMain("OptionPanel"); });
  Lambda("On_Link_Help", [this](TGPStructure*) { OpenFromMain("Help"); });
  Lambda("On_Link_Credits_Create", [this](TGPStructure*) { OpenFromMain("Credits"); });
  N("On_Link_About_Show", &TMenuPanels::AboutShow);
  N("On_Link_Zarvelune_Exit", &TMenuPanels::ProgramExit);
  Lambda("On_Link_OnClick_Halt", [this](TGPStructure*) {
    if (Host_.CloseProgram) Host_.CloseProgram();
  });
  N("On_Link_HelpHTML", &TMenuPanels::HelpHTML);
  Lambda("On_Link_MainPanel_ShowLocalTopList", [this](TGPStructure*) {
    TakeClick();
    // Both the library and the callback are needed. The click has been taken by then, so pressing
    // the button without them has no other effect.
    if (!Host_.InternetLibrary || !Host_.ShowLocalTopList) return;
    try {
      Host_.ShowLocalTopList();
    } catch (const std::exception&) {
      // A page that cannot be opened leaves the menu as it is.
    }
  });
  Lambda("On_Link_Updata_Show", [this](TGPStructure*) {
    TakeClick();
    if (!Host_.CheckForUpdates) return;
    try {
      Host_.CheckForUpdates();
    } catch (const std::exception& E) {
      // A failed update check ends in the log and the menu stays usable. The exception must not
      // travel on into the code that called the handler.
      Log("On_Link_Updata_Show", E.what());
    }
  });
  Lambda("On_Link_Option_Option_Show", [this](TGPStructure*) {
    TakeClick();
    if (Host_.ShowDrawOptions) Host_.ShowDrawOptions();
  });
  N("On_Link_ShowHelp", &TMenuPanels::ShowHelp);
  N("On_Link_Credits_Show", &TMenuPanels::CreditsShow);
  N("On_Link_NewGame_Hide", &TMenuPanels::NewGameHide);
  N("On_Link_Difficulty_CheckBox", &TMenuPanels::DifficultyCheckBox);
  N("On_Link_OnClick_Tema", &TMenuPanels::ClickSubject);
  N("On_Link_OnClick_StartNewGame", &TMenuPanels::StartNewGame);
  N("On_Link_CallBackMain", &TMenuPanels::CallBackMain);
  N("On_Link_OnClick_Concel", &TMenuPanels::Cancel);
  N("On_Link_Logo_Hide", &TMenuPanels::LogoHide);
  Key("On_Link_DXKeyDown", &TMenuPanels::PanelKeyDown);
  Key("On_Link_NewGame_DXKey_Ok", &TMenuPanels::NewGameKeyOk);
  Key("On_Link_Message_DXKey_Ok", &TMenuPanels::MessageKeyOk);
  Key("On_Link_Logo_Key", &TMenuPanels::LogoKey);
  Handlers_.Register<Keys>("On_Link_Main_DXKey_Ok", std::function<Keys>([this](TGPStructure* S, const TDXInputStates& K) {
                             if (K == kEnterKey) NewGameShow(S);
                           }));
  Handlers_.Register<Keys>("On_Link_Main_DXKey_Cancel",
                           std::function<Keys>([this](TGPStructure* S, const TDXInputStates& K) {
                             if (K == kEscKey) ProgramExit(S);
                           }));
  // The options panel gets its own copies of these host members, taken once during construction.
  // Assigning a new value to one of them in Host_ later does not reach it. The three callbacks
  // lead back here, so its Cancel, keys and cursor follow the same rules as the other panels.
  TOptionsPanel::THost OptionsHost;
  OptionsHost.Log = Host_.Log;
  OptionsHost.Devices = Host_.ConfigDevices;
  OptionsHost.Config = Host_.Config;
  OptionsHost.MainArchive = Host_.MainArchive;
  OptionsHost.Language = Host_.Language;
  OptionsHost.Cancel = [this](TGPStructure* S) { Cancel(S); };
  OptionsHost.PanelKeys = [this](TGPStructure* S, const TDXInputStates& K) { PanelKeyDown(S, K); };
  OptionsHost.CursorToWidget = [this](TGPStructure* P, const std::string& Name) { CursorToWidget(P, Name); };
  Options_ = std::make_unique<TOptionsPanel>(K_, std::move(OptionsHost));
  Options_->Register(Handlers_);
  // The save and load panels, when the program has its save archive.
  auto SaveLoad = [this, &Lambda](const char* Name, void (*Fn)(TSaveLoad&, TGPStructure*)) {
    // The handler name is copied into the closure, since the "not available" log line needs it
    // long after registration has ended.
    const std::string Handler = Name;
    Lambda(Name, [this, Handler, Fn](TGPStructure* S) {
      // Tested at each call and not at registration, so the names are known to the definitions
      // even without a save archive, and SaveLoad_ may be set after the constructor has run.
      if (SaveLoad_ != nullptr) {
        Fn(*SaveLoad_, S);
      } else {
        NotAvailable(Handler);
      }
    });
  };
  SaveLoad("On_Link_LoadSave_Show", [](TSaveLoad& L, TGPStructure* S) { L.SaveShow(S); });
  SaveLoad("On_Link_Save_Games", [](TSaveLoad& L, TGPStructure* S) { L.SaveGames(S); });
  SaveLoad("On_Link_Enter_ImageSave", [](TSaveLoad& L, TGPStructure* S) { L.EnterImageSave(S); });
  SaveLoad("On_Link_Load_Show", [](TSaveLoad& L, TGPStructure* S) { L.LoadShow(S); });
  SaveLoad("On_Link_Load_Games", [](TSaveLoad& L, TGPStructure* S) { L.LoadGames(S); });
  SaveLoad("On_Link_Enter_ImageLoad", [](TSaveLoad& L, TGPStructure* S) { L.EnterImageLoad(S); });
  Lambda("On_Link_Load_Open", [this](TGPStructure*) {
    TakeClick();
    OpenFromMain("Load_Games");
  });
}

// The definition text is read here just to report missing handlers before the real load. Without
// the entry that check is skipped, and the result is still decided by LoadInterfaceDefinition.
bool TMenuPanels::BuildPanels(TGPResource& MainArchive) {
  if (std::unique_ptr<plat::TStream> Entry = MainArchive.OpenEntry("Forms", "GPInterface")) {
    // A negative size or read result is treated as zero, and a short read trims the text to the
    // bytes that arrived, so no padding zeros reach the line parser.
    std::string Text(static_cast<size_t>(std::max<int64_t>(Entry->Size(), 0)), '\0');
    Text.resize(static_cast<size_t>(std::max<int64_t>(Entry->Read(Text.data(), static_cast<int64_t>(Text.size())), 0)));
    LogMissingHandlers(Text);
  }
  return LoadInterfaceDefinition(MainArchive, &Handlers_, &K_);
}

// A diagnostic pass over the definition text that changes nothing and returns the number of
// unresolved links. Each one is logged with its event, its handler and its line counted from 1.
int32_t TMenuPanels::LogMissingHandlers(const std::string& DefinitionText) const {
  plat::TStringList Lines;
  Lines.SetText(DefinitionText);
  int32_t Missing = 0;
  for (int32_t I = 0; I < Lines.Count(); ++I) {
    const std::string& Line = Lines[I];
    // "OnClick=On_Link_Help" splits into the event "OnClick" and the handler "On_Link_Help". A
    // line must begin with "On" in its first column and have no space before the equals sign, so
    // ordinary text that merely contains one is passed over.
    const size_t Eq = Line.find('=');
    // Event lines: "OnSomething=Handler".
    if (Eq == std::string::npos || Line.compare(0, 2, "On") != 0 || Line.find(' ') < Eq) continue;
    const std::string Handler = Line.substr(Eq + 1);
    // An event with nothing after the equals sign is deliberately unlinked and is not counted as
    // missing.
    if (Handler.empty() || Handlers_.Find(Handler) != nullptr) continue;
    ++Missing;
    Log("BuildMenuPanels", "no handler " + Handler + " for " + Line.substr(0, Eq) + " (line " + std::to_string(I + 1) + ")");
  }
  return Missing;
}

// A child named MainPanel of another class does not count, because ShowMainPanel needs a form to
// set its music on.
bool TMenuPanels::HasMainPanel() const { return dynamic_cast<TGPForm*>(K_.FindChild("MainPanel")) != nullptr; }

void TMenuPanels::Log(const std::string& Tag, const std::string& Text) const {
  if (Host_.Log) Host_.Log(Tag, Text);
}

void TMenuPanels::NotAvailable(const std::string& Name) { Log(Name, "not available"); }

std::string TMenuPanels::VersionLine() const {
  std::string Pattern = StringItem("Version_%S");
  // An absent string arrives as empty text and lands here too. Without the placeholder the version
  // would be dropped from the line, so the built-in English pattern takes over.
  if (Pattern.find("%S") == std::string::npos) Pattern = "Version %S";
  try {
    return plat::Format(Pattern, {Host_.Version});
  } catch (const std::exception&) {
    // A pattern can hold the placeholder and still fail to format. The fixed pattern is then used
    // in its place.
    return plat::Format("Version %S", {Host_.Version});
  }
}

// The pattern's placeholder takes the run's language: "Version_%S" with the language "X" reads the
// item "Version_X". No archive or a failed read gives empty text, which callers take as "use the
// fallback" or show as a blank label.
std::string TMenuPanels::StringItem(const std::string& Pattern) const {
  if (Host_.MainArchive == nullptr) return {};
  try {
    return Host_.MainArchive->ReadString("Strings", plat::Format(Pattern, {Host_.Language}));
  } catch (const std::exception&) {
    return {};
  }
}

// ---------------------------------------------------------------- panel helpers

TGPForm* TMenuPanels::FindOwnerForm(TGPStructure* Widget) {
  // The search starts at the widget itself, so a form passed in is its own answer. It then climbs
  // by OwnerWidget where there is one and by Parent otherwise, until it meets a form or runs out.
  auto* W = dynamic_cast<TGPInterface*>(Widget);
  while (W != nullptr) {
    // The class name is compared exactly, so an object that reports another class name is passed
    // by and the climb goes on. The match is what justifies the static cast.
    if (W->ClassName() == "TGPForm") return static_cast<TGPForm*>(W);
    W = W->OwnerWidget != nullptr ? W->OwnerWidget : dynamic_cast<TGPInterface*>(W->Parent);
  }
  return nullptr;
}

uint8_t TMenuPanels::TogglePanel(const std::string& Name, int32_t Condition) {
  const uint32_t Now = plat::TimeGetTime();
  // Toggled_ lets the first call through, when LastToggle_ holds no real time yet. The unsigned
  // difference also survives the clock's wrap: a last toggle at 0xFFFFFFFB and a Now of 5 are 10
  // ms apart. HidePanel shares the same time, so a toggle by either one holds back the other.
  if (Toggled_ && Now - LastToggle_ < kToggleDebounceMs) return 255;
  Toggled_ = true;
  LastToggle_ = Now;
  // The result tells what was done: 1 opened, 0 closed, 255 ignored. A call in any other condition
  // is ignored as well, yet it has already restarted the debounce time.
  switch (K_.GetCondition()) {
    case TConditionKernel::Playing:
      K_.OpenForm(Name, nullptr, Condition);
      return 1;
    case TConditionKernel::FormOverGame:
    case TConditionKernel::InterfaceOnly:
      K_.CloseForm(Name);
      return 0;
    default:
      return 255;
  }
}

// Works like TogglePanel, with the same debounce and results, except that during play the panel
// comes up through ShowForm with condition 0 and not through OpenForm. TogglePause relies on this
// for both directions of the pause key.
uint8_t TMenuPanels::HidePanel(const std::string& Name) {
  const uint32_t Now = plat::TimeGetTime();
  if (Toggled_ && Now - LastToggle_ < kToggleDebounceMs) return 255;
  Toggled_ = true;
  LastToggle_ = Now;
  switch (K_.GetCondition()) {
    case TConditionKernel::Playing:
      K_.ShowForm(Name, nullptr, 0);
      return 1;
    case TConditionKernel::FormOverGame:
    case TConditionKernel::InterfaceOnly:
      K_.CloseForm(Name);
      return 0;
    default:
      return 255;
  }
}

void TMenuPanels::TogglePause() { HidePanel("Pause"); }

void TMenuPanels::ShowMainPanel(TGPStructure* ShowingOwner, int32_t Condition) {
  auto* Main = dynamic_cast<TGPForm*>(K_.OpenForm("MainPanel", ShowingOwner, Condition));
  // The names are replaced only by a list that has entries. Without rules, or with an empty list,
  // the names from an earlier call stay in use.
  if (TGameRules* Rules = Host_.Rules ? Host_.Rules() : nullptr; Rules != nullptr && !Rules->MusicList().empty())
    MusicNames = Rules->MusicList();
  // A piece is drawn anew each time the main panel is opened. The list must not be empty here,
  // since its size is the range of the random index.
  if (Main != nullptr && !MusicNames.empty())
    Main->MIDIFile = MusicNames[static_cast<size_t>(plat::Random(static_cast<int32_t>(MusicNames.size())))];
}

// Y comes before X in the parameters. When both are -1 the cursor goes 10 units inside the
// widget's screen position: a widget at (200, 300) puts it at (210, 310). If just one is -1, both
// are taken as real coordinates.
void TMenuPanels::CursorToWidget(TGPStructure* Panel, const std::string& Name, int32_t Y, int32_t X) {
  auto* W = ChildAs<TGPInterface>(Panel, Name);
  if (W == nullptr) return;
  if (Y == -1 && X == -1) {
    int32_t SX = 0, SY = 0;
    W->GetScreenPos(SX, SY);
    X = SX + 10;
    Y = SY + 10;
  }
  K_.SetMouseX(X);
  K_.SetMouseY(Y);
}

// The return path of a box that was opened over a panel: the box goes away and the remembered
// panel is opened again under its former owner. With nothing remembered it merely closes the box.
// The memory is cleared afterwards, so one RememberActivePanel serves one return.
void TMenuPanels::CloseMessagePanel() {
  K_.CloseForm("MessageBox");
  if (RememberedPanel_.empty()) return;
  K_.OpenForm(RememberedPanel_, ResolveHandle(RememberedOwner_), kPanelCondition);
  RememberedPanel_.clear();
  RememberedOwner_ = 0;
}

// Call this before the box is shown, while ActiveForm is still the panel to return to. The panel
// is kept by name and its owner by handle, so no pointer has to stay valid while the box is open.
// Without an active panel the memory is left as it was.
void TMenuPanels::RememberActivePanel() {
  auto* Active = dynamic_cast<TGPBaseInterface*>(K_.ActiveForm);
  if (Active == nullptr) return;
  RememberedPanel_ = Active->Name;
  TGPBaseInterface* Owner = Active->GetOwnerForm();
  RememberedOwner_ = Owner != nullptr ? Owner->Handle() : 0;
}

void TMenuPanels::TakeClick() {
  if (auto* M = dynamic_cast<TGPMouse*>(K_.Mouse)) M->TakeClick();
}

void TMenuPanels::DropQueuedMenuShows() {
  TExecuteLine& Q = K_.Commands;
  // A busy queue is in the middle of its own walk and depends on its cursor, so it is left alone.
  if (Q.Busy) return;
  // The walk below moves the shared cursor from the start to the end. It is put back afterwards,
  // so the commands still waiting run from where they stood.
  const int32_t Cursor = Q.Cursor;
  Q.Rewind();
  while (!Q.AtEnd()) {
    uint32_t* R = Q.Next();
    // The first word holds the command kind in its low 16 bits and the status in its high 16 bits.
    // Marking a record as executed rewrites the status and keeps the kind, so the record stays in
    // place and is not removed from the queue.
    const uint32_t Kind = R[0] & 0xFFFF;
    if (Kind != TExecuteLine::cmdShowModal && Kind != TExecuteLine::cmdShow) continue;
    // The second word of a show command is the form's handle. It may no longer resolve to a form,
    // hence the null test.
    TGPStructure* Form = ResolveHandle(R[1]);
      if (Form != nullptr && (Form->Name == "Logo" || Form->Name == "MainPanel"))
      R[0] = (TExecuteLine::StatusExecuted << 16) | Kind;
  }
  Q.Cursor = Cursor;
}

void TMenuPanels::GameStarted() {
  // Every level start tells it: only a game from elsewhere turns the panels off.
  if (StartingGame_ || MenuGame_) return;
  // A logo or main panel still waiting in the queue would otherwise appear over the running game.
  // PanelsOff_ then makes ShowPanel and ShowMessagePanel answer false until MainPanelShow clears
  // it.
  DropQueuedMenuShows();
  PanelsOff_ = true;
}

// False means that there are no rules or no box and that neither callback will be called, so
// callers must clean up or act themselves. True means the message was handed to the rules.
bool TMenuPanels::ShowGameMessage(int32_t N, int32_t Image, std::function<void()> Ok, std::function<void()> Cancel) {
  TGameRules* Rules = Host_.Rules ? Host_.Rules() : nullptr;
  if (Rules == nullptr || K_.FindChild("MessageBox") == nullptr) return false;
  Rules->ShowGameMessage(N, Image, std::move(Ok), std::move(Cancel), {});
  return true;
}

// ---------------------------------------------------------------- the rules' display

bool TMenuPanels::ShowMessagePanel(const TGameMessage& Message) {
  // False tells the caller that nothing was shown and that the previous message's answers are
  // untouched. HelpNotOpened uses that to log its text instead.
  if (PanelsOff_) return false;
  auto* Box = dynamic_cast<TGPForm*>(K_.FindChild("MessageBox"));
  if (Box == nullptr) return false;
  SetLabel(Box, "Ed_Title", Message.Title);
  std::string Text = Message.Text;
  if (Message.Number == 15) {
    // The about box tells the program's own name, version and legal notice.
    Text = Host_.ProductName + "\r\n\r\n" + VersionLine() + "\r\n\r\n" + Host_.Copyright + "\r\n\r\n";
  }
  SetLabel(Box, "Ed_Text", Text);
  if (auto* Image = ChildAs<TGPImage>(Box, "Image_Message")) {
    Image->FreePicture();
    Image->Paint = Message.Image;
  }
  // The answers are copied into members, because they are called long after the Message argument
  // has gone. A message still unanswered loses its own answers at this point.
  MessageOk_ = Message.Ok;
  MessageCancel_ = Message.Cancel;
  // The box's buttons answer this message (a Cancel without its own answer closes the box).
  // The press is the button's mouse-down; the definitions' own click handler would answer twice.
  if (auto* B = ChildAs<TGPButton>(Box, "Ok_Message")) {
    B->OnGPMouseDown = [this](TGPStructure* S) { MessageOk(S); };
    B->OnGPClick = nullptr;
    B->SetEnabled(true);
  }
  if (auto* B = ChildAs<TGPButton>(Box, "Cancel_Message")) {
    B->OnGPMouseDown = [this](TGPStructure* S) { MessageCancel(S); };
    B->OnGPClick = nullptr;
    // The state set here also governs the keyboard, as MessageKeyOk asks the button whether it is
    // enabled before it acts on Esc.
    B->SetEnabled(Message.CancelEnabled);
  }
  CursorToWidget(Box, "Ok_Message");
  // Closing the box gives back play: a message at a level's end is shown while the finished
  // level's condition still stands, and the next level must not inherit it. A box over a
  // panel goes back to that panel, which its answer opens again.
  K_.ShowForm("MessageBox", nullptr, static_cast<int32_t>(TConditionKernel::Playing));
  return true;
}

void TMenuPanels::MessageOk(TGPStructure* /*Sender*/) {
  TakeClick();
  // A message without an Ok answer uses its Cancel answer for Ok too, so one callback is enough
  // for a plain notice.
  std::function<void()> Answer = MessageOk_ ? std::move(MessageOk_) : std::move(MessageCancel_);
  // Both members are emptied before the answer runs, since the answer may show another message
  // that stores its own pair. Clearing them afterwards would wipe out the new ones.
  MessageOk_ = nullptr;
  MessageCancel_ = nullptr;
  if (Answer) {
    // The box closes before the answer for the same reason: closing it later would take away a box
    // the answer has just opened. Returning to the remembered panel is then up to the answer, as
    // the one of AboutShow does with CloseMessagePanel.
    K_.CloseForm("MessageBox");
    Answer();
  } else {
    CloseMessagePanel();
  }
}

void TMenuPanels::MessageCancel(TGPStructure* /*Sender*/) {
  TakeClick();
  // Unlike Ok, Cancel has no substitute: without an answer of its own it just closes the box and
  // returns to the remembered panel. The Ok answer is discarded unused.
  std::function<void()> Answer = std::move(MessageCancel_);
  MessageOk_ = nullptr;
  MessageCancel_ = nullptr;
  if (Answer) {
    K_.CloseForm("MessageBox");
    Answer();
  } else {
    CloseMessagePanel();
  }
}

bool TMenuPanels::ShowPanel(const std::string& Name) {
  // True reports that the panel exists, not that it is now visible. When a form is already up,
  // TogglePanel closes the named panel instead of opening it.
  if (PanelsOff_) return false;
  if (K_.FindChild(Name) == nullptr) return false;
  // A toggle within the debounce time is ignored, but the panel is there.
  TogglePanel(Name, 0);
  return true;
}

// ---------------------------------------------------------------- handlers

void TMenuPanels::EnterButton(TGPStructure* Sender) {
  auto* W = dynamic_cast<TGPInterface*>(Sender);
  if (W == nullptr) return;
  // The sound is placed at the middle of the widget: a left edge of 100 and a pattern width of 60
  // give 130. ExitButton does the same with 1 as the first argument.
  K_.Commands.PutSound(0, Sender, W->Left + W->PatternWidth / 2, W->Top + W->PatternHeight / 2, 1, 0, 1);
}

void TMenuPanels::ExitButton(TGPStructure* Sender) {
  auto* W = dynamic_cast<TGPInterface*>(Sender);
  if (W == nullptr) return;
  K_.Commands.PutSound(1, Sender, W->Left + W->PatternWidth / 2, W->Top + W->PatternHeight / 2, 1, 0, 1);
}

void TMenuPanels::MainPanelShow(TGPStructure* Sender) {
  // Reaching the main panel ends whatever game ran before, so both flags start afresh: panels may
  // be shown again, and the next game counts as foreign until StartNewGame or RunMenuGame says
  // otherwise.
  PanelsOff_ = false;
  MenuGame_ = false;
  // Either one being set means that a game is still loaded. It is torn down here, so every way
  // back to the menu frees it without each caller having to.
  if (K_.LevelStream != nullptr || K_.ClassArchive != nullptr) K_.DestroyGames();
  CursorToWidget(Sender, "BT_NewGames");
  if (!Host_.InternetLibrary) EnableButton(Sender, "BT_Hall_of_glory", false);
  if (auto* Update = ChildAs<TGPButton>(Sender, "TB_Updata")) {
    Update->SetEnabled(false);
    Update->Visible = false;
  }
}

void TMenuPanels::OpenFromMain(const std::string& Name) {
  // Tested before the main panel is closed. A missing panel thus leaves the player on the menu and
  // not on an empty screen.
  if (K_.FindChild(Name) == nullptr) {
    NotAvailable(Name);
    return;
  }
  K_.CloseForm("MainPanel");
  // ActiveForm becomes the new panel's owner, which is where Cancel and Esc look for the way back.
  K_.OpenForm(Name, K_.ActiveForm, kPanelCondition);
}

void TMenuPanels::NewGameShow(TGPStructure* /*Sender*/) {
  auto* Panel = dynamic_cast<TGPForm*>(K_.FindChild("NewGames"));
  if (Panel == nullptr) return;
  CursorToWidget(Panel, "TB_Start_NewGame");
  // The data field is created once and kept for later showings. AddField sets the pointer, so it
  // can be used on the next line.
  if (FieldDifficulty == nullptr) {
    K_.Data.AddField(nullptr, TGPFieldType::ftInteger, FieldDifficulty);
    FieldDifficulty->SetValue(int32_t{1});
  }
  SetLabel(Panel, "L_CurrentSubject", "");
  if (auto* Edit = ChildAs<TGPEdit>(Panel, "Ed_User_Name")) Edit->SetEnabled(true);
  K_.CloseForm("MainPanel");
  K_.OpenForm("NewGames", K_.ActiveForm, kPanelCondition);
  // The choice of an earlier showing is forgotten before the list is rebuilt. StartNewGame takes
  // an empty file name as "nothing chosen".
  ChosenFile_.clear();
  ChosenRef_ = 0;
  // Difficulty runs from 1 to 3, and the box whose number equals it is the one checked.
  if (Difficulty < 1) Difficulty = 1;
  for (int32_t I = 1; I <= 3; ++I)
    if (auto* Box = ChildAs<TGPCheckBox>(Panel, plat::Format("%S%d", {"CB_Difficulty_", I})))
      Box->Checked = I == Difficulty;
  // Start stays disabled until a playable set is selected. This must come before ListSubjects at
  // the end, which selects the first row and may enable the button again.
  EnableButton(Panel, "TB_Start_NewGame", false);
  if (auto* Edit = ChildAs<TGPEdit>(Panel, "Ed_User_Name")) Edit->Text = PlayerName;
  for (const char* Name : {"Lb_Subject", "Lb_Player", "Lb_Difficulty", "TL_MsgSubject"}) {
    // Three labels drop their prefix to form the string item's name, so "Lb_Player" reads
    // "Player_%S", while "TL_MsgSubject" is used as it stands. A string that is not found leaves
    // its label blank.
    const std::string Text = StringItem(std::string(Name == std::string("Lb_Subject")      ? "Subject"
                                                    : Name == std::string("Lb_Player")     ? "Player"
                                                    : Name == std::string("Lb_Difficulty") ? "Difficulty"
                                                                                           : "TL_MsgSubject") +
                                        "_%S");
    SetLabel(Panel, Name, Text);
  }
  ListSubjects(Panel);
}

// Opens each level-set file, checks it step by step and lists those that pass. A failure skips
// that one file and the rest are still read. The panel's handlers do nothing until SubjectsListed_
// is set here.
void TMenuPanels::ListSubjects(TGPForm* Panel) {
  auto* Preview = ChildAs<TGPImage>(Panel, "Im_PreViewSubject");
  if (Preview == nullptr) return;
  // The previews are drawn from loose pictures of the resource folder.
  Preview->FromFile = true;
  std::vector<std::string> Files;
  for (const plat::FileEntry& E : plat::ListFiles(Host_.ResourceDir, "*.lv"))
    if (!E.isDirectory) Files.push_back(E.name);
  // Sorting by file name gives the rows the same order on each showing, whatever order the folder
  // listing returns.
  std::sort(Files.begin(), Files.end());
  if (Files.empty()) return;
  Subjects_.clear();
  // Set before the first row is selected below, because ClickSubject ignores calls while it is
  // false.
  SubjectsListed_ = true;
  ShownRow_ = -1;
  auto* Grid = ChildAs<TGPCustomGrid>(Panel, "CG_ListSubject");
  if (Grid == nullptr) return;
  // The rows of an earlier listing are blanked first, since fewer sets may pass this time.
  for (int32_t Row = 0; Row < Grid->RowCount; ++Row) Grid->SetCell(0, Row, "");
  for (const std::string& File : Files) {
    TSubjectEntry Entry;
    Entry.FileName = File;
    Entry.BaseName = BaseName(File);
    // A set that is not listed says why in the log, so a damaged file is not a silent gap.
    const auto Skip = [&](const char* Why) { Log("NewGame", File + ": not listed: " + Why); };
    try {
      TGPResource Archive(plat::JoinPath(Host_.ResourceDir, File), kReadMode);
      if (Archive.Status != 0) {
        Skip("the archive is damaged");
        continue;
      }
      Entry.TypeIG = Archive.ReadInteger("Default", "TypeIG");
      // The status is asked again after the read, so a missing or unreadable type is rejected and
      // not taken for a number. Preview sets are listed as well, but ClickSubject does not let
      // them be started.
      if (Archive.Status != 0 || (Entry.TypeIG != kPlayableSubject && Entry.TypeIG != kPreviewSubject)) {
        Skip("not a level set of this game");
        continue;
      }
      TGPHashCollection* Previews = Archive.GetGroup("PreView_Level");
      if (Previews == nullptr || Previews->Find(Entry.BaseName) == nullptr) {
        Skip("no preview picture");
        continue;
      }
      // The grid's picture widget reads loose files, so the picture has to be on disk before
      // ClickSubject names it. It is written even if one of the later checks drops the set.
      WritePreview(Archive, Entry.BaseName);
      std::unique_ptr<plat::TStream> Stream = Archive.OpenEntry("Subjects", "Subject");
      if (Stream == nullptr) {
        Skip("no level stream");
        continue;
      }
      uint8_t Raw[TLevelStreamHeader::kSize] = {};
      TLevelStreamHeader Header;
      // A short read is refused as a whole, because a partly filled header would look like valid
      // zeros. The expected magic comes from a default-built header.
      const bool Whole = Stream->Read(Raw, sizeof Raw) == static_cast<int64_t>(sizeof Raw);
      if (Whole) Header.Deserialize(Raw);
      if (!Whole || Header.Magic != TLevelStreamHeader{}.Magic) {
        Skip("the level stream is damaged");
        continue;
      }
      // The name is read from the level set itself, so it has to be a bare file name, without a
      // path, and the file must be present in the resource folder.
      const std::string Classes = Header.ClassArchiveName();
      if (!plat::IsPlainFileName(Classes) || !plat::FileExists(plat::ResolvePath(Host_.ResourceDir + Classes))) {
        Skip("its class archive is missing");
        continue;
      }
      // The title's length byte is at offset 12 and its text starts at 13. With at most 20
      // characters it ends no later than offset 32.
      Entry.Title = HeaderString(Raw, 12, 20);
    } catch (const std::exception& E) {
      Log("NewGame", File + ": " + E.what());
      continue;
    }
    // The row is the count of sets accepted so far, so a skipped file leaves no hole and a grid
    // row equals its index in Subjects_. Sets beyond kMaxListedSubjects are stored but get no row.
    const auto Row = static_cast<int32_t>(Subjects_.size());
    if (Row < kMaxListedSubjects) Grid->SetCell(0, Row, Entry.Title);
    Subjects_.push_back(std::move(Entry));
  }
  // The height follows the number of files and not of accepted sets. With 5 files of which 2 were
  // skipped there are 5 rows, and rows 3 and 4 have no set behind them; ClickSubject turns those
  // away.
  Grid->RowCount = std::min(static_cast<int32_t>(Files.size()), kMaxListedSubjects);
  if (Grid->RowCount > 0) {
    // The list has one column: a row is selected as its cell, so that it shows highlighted.
    Grid->SelCol = 0;
    Grid->SelRow = 0;
    ClickSubject(Grid);
  }
}

void TMenuPanels::WritePreview(TGPResource& Archive, const std::string& Base) {
  // The base name becomes part of a path to write to, so it must be a plain file name.
  if (!plat::IsPlainFileName(Base + ".BMP")) return;
  // The per-user data folder is preferred when there is one. The parts are simply strung together
  // here, so both folder names must already end with a separator.
  const std::string File = (Host_.DataDir.empty() ? Host_.ResourceDir : Host_.DataDir) + Base + ".BMP";
  std::unique_ptr<plat::TStream> Entry = Archive.OpenEntry("PreView_Level", Base);
  if (Entry == nullptr) return;
  std::string Bytes(static_cast<size_t>(std::max<int64_t>(Entry->Size(), 0)), '\0');
  Bytes.resize(static_cast<size_t>(std::max<int64_t>(Entry->Read(Bytes.data(), static_cast<int64_t>(Bytes.size())), 0)));
  // A preview already there is kept, unless it would not read: one cut short by an earlier
  // run that was stopped while writing it is written again.
  // The installed folder's own is as good as one the run wrote.
  for (const std::string& Candidate : {Host_.ResourceDir + Base + ".BMP", File}) {
    const std::string Existing = plat::ResolvePath(Candidate);
    // The size is compared first, which spares reading a file that cannot match. Equal size and
    // the "BM" mark at the start are enough to keep the picture; the rest of its bytes are not
    // compared. A file that cannot be read counts as absent.
    if (plat::FileExists(Existing) && plat::FileSize(Existing) == static_cast<int64_t>(Bytes.size())) {
      try {
        if (plat::ReadFile(Existing).compare(0, 2, "BM") == 0) return;
      } catch (const std::exception&) {
      }
    }
  }
  try {
    // Written beside and renamed, so a stop halfway never leaves a cut picture behind.
    plat::WriteFileAtomic(File, Bytes);
  } catch (const std::exception& E) {
    // A read-only resource folder: the set is listed without its picture.
    Log("NewGame", E.what());
  }
}

// Makes the grid's current row the chosen level set and brings the picture, the messages and the
// Start button in line with it. ListSubjects and StepSubject call it directly after moving the
// selection, so mouse and keys share this path.
void TMenuPanels::ClickSubject(TGPStructure* Sender) {
  auto* Grid = dynamic_cast<TGPCustomGrid*>(Sender);
  if (!SubjectsListed_ || Grid == nullptr || Grid->ClassName() != "TGPCustomGrid" || Grid->Name != "CG_ListSubject")
    return;
  TGPForm* Panel = FindOwnerForm(Grid);
  // Choosing a set ends typing in the name field.
  if (auto* Edit = ChildAs<TGPEdit>(Panel, "Ed_User_Name")) Edit->Editing = false;
  const int32_t Row = Grid->GetCurrentRow();
  auto* Preview = ChildAs<TGPImage>(Panel, "Im_PreViewSubject");
  if (Preview == nullptr) return;
  // With 3 sets listed, rows 0 to 2 are accepted. With an empty list even row 0 is turned away,
  // and ShownRow_ of -1 then leaves the selection alone.
  if (Row < 0 || Row >= static_cast<int32_t>(Subjects_.size()) || Row >= kMaxListedSubjects) {
    // A row without a level set chooses nothing: the set shown stays the selected row.
    if (ShownRow_ >= 0) {
      Grid->SelCol = 0;
      Grid->SelRow = ShownRow_;
    }
    return;
  }
  ShownRow_ = Row;
  const TSubjectEntry& Entry = Subjects_[static_cast<size_t>(Row)];
  // The old picture and its name go first. If neither folder holds the new file, the preview stays
  // empty and does not show the previous set.
  Preview->FreePicture();
  Preview->Paint.clear();
  const std::string PreviewFile = Entry.BaseName + ".BMP";
  if (plat::FileExists(plat::ResolvePath(Host_.ResourceDir + PreviewFile)) ||
      (!Host_.DataDir.empty() && plat::FileExists(plat::ResolvePath(Host_.DataDir + PreviewFile))))
    Preview->Paint = Entry.BaseName;
  SetLabel(Panel, "L_CurrentSubject", "");
  auto* Overlay = ChildAs<TGPImage>(Panel, "Acr_Panel_PreView");
  if (Entry.TypeIG == kPlayableSubject) {
    if (Overlay != nullptr) {
      Overlay->FreePicture();
      Overlay->Paint.clear();
    }
    ChosenFile_ = Entry.FileName;
    // The reference counts from 1, so the first row gives 1 and 0 is left for "none", the value
    // NewGameShow sets.
    ChosenRef_ = Row + 1;
    EnableButton(Panel, "TB_Start_NewGame", true);
    SetLabel(Panel, "TL_MsgSubject", "");
  } else {
    // Clearing the file name is what blocks the start, because StartNewGame tests it. This also
    // covers Enter, which does not go through the disabled button.
    ChosenFile_.clear();
    EnableButton(Panel, "TB_Start_NewGame", false);
    if (Overlay != nullptr) Overlay->Paint = "Acr_Panel_PreView";
    std::string Text;
    if (Host_.MainArchive != nullptr) {
      try {
        // The inner Format builds the item name "Message_36_" plus the language, and the outer one
        // puts the set's title into the text found there. If either step fails, the title alone is
        // shown.
        Text = plat::Format(Host_.MainArchive->ReadString("Strings", plat::Format("Message_%D_%S", {36, Host_.Language})),
                            {Entry.Title});
      } catch (const std::exception&) {
        Text = Entry.Title;
      }
    }
    SetLabel(Overlay, "lb_Message_PreView", Text);
  }
}

// Makes the three boxes act as one choice. Clicking number 2 checks it, unchecks 1 and 3 and
// stores 2; clicking the box already checked leaves it checked.
void TMenuPanels::DifficultyCheckBox(TGPStructure* Sender) {
  auto* Box = dynamic_cast<TGPCheckBox*>(Sender);
  if (Box == nullptr) return;
  TGPForm* Panel = FindOwnerForm(Box);
  if (auto* Edit = ChildAs<TGPEdit>(Panel, "Ed_User_Name")) Edit->Editing = false;
  int32_t Number = 0;
  for (int32_t I = 1; I <= 3; ++I) {
    auto* Other = ChildAs<TGPCheckBox>(Panel, plat::Format("%S%d", {"CB_Difficulty_", I}));
    if (Other == nullptr) continue;
    Other->Checked = Other == Box;
    if (Other == Box) Number = I;
  }
  // A box that is not one of the three numbered ones does not change the stored difficulty.
  if (Number == 0) return;
  Box->Checked = true;
  Difficulty = Number;
  if (FieldDifficulty != nullptr) FieldDifficulty->SetValue(Number);
}

void TMenuPanels::NewGameHide(TGPStructure* Sender) {
  // The name is kept for the next showing, cut to its first 21 characters.
  if (auto* Edit = ChildAs<TGPEdit>(Sender, "Ed_User_Name")) PlayerName = Edit->Text.substr(0, 21);
  if (auto* Preview = ChildAs<TGPImage>(Sender, "Im_PreViewSubject")) {
    Preview->FreePicture();
    Preview->Paint.clear();
  }
  // Dropping the list also switches off clicking, stepping and starting, since each of them tests
  // SubjectsListed_. The chosen file is not touched.
  Subjects_.clear();
  SubjectsListed_ = false;
  ShownRow_ = -1;
}

void TMenuPanels::StepSubject(TGPStructure* Panel, int32_t Step) {
  auto* Grid = ChildAs<TGPCustomGrid>(Panel, "CG_ListSubject");
  const int32_t Listed = std::min(static_cast<int32_t>(Subjects_.size()), kMaxListedSubjects);
  if (Grid == nullptr || !SubjectsListed_ || Listed == 0) return;
  // Without a current row the step starts from the set last shown, or from the first one if none
  // was.
  const int32_t Row = Grid->GetCurrentRow() >= 0 ? Grid->GetCurrentRow() : std::max(ShownRow_, 0);
  Grid->SelCol = 0;
  // The ends hold and do not wrap around: with 5 sets, up from row 0 stays at 0 and down from row
  // 4 stays at 4.
  Grid->SelRow = std::clamp(Row + Step, 0, Listed - 1);
  ClickSubject(Grid);
}

void TMenuPanels::StartNewGame(TGPStructure* /*Sender*/) {
  if (!SubjectsListed_) return;
  if (FieldDifficulty != nullptr) FieldDifficulty->SetValue(Difficulty);
  TGameRules* Rules = Host_.Rules ? Host_.Rules() : nullptr;
  // Covers the case where a preview set, or no set, is selected, and the case where the rules do
  // not exist yet. The panel stays open then.
  if (ChosenFile_.empty() || Rules == nullptr) return;
  TakeClick();
  // The name typed is the game's from its first level on: the panel's hiding, which also
  // keeps it, runs only after the level start has shown the name.
  if (auto* Edit = ChildAs<TGPEdit>(K_.FindChild("NewGames"), "Ed_User_Name")) PlayerName = Edit->Text.substr(0, 21);
  auto* Panel = dynamic_cast<TGPForm*>(K_.CloseForm("NewGames"));
  // The name as typed now: the panel's hiding, which also keeps it, runs only later.
  if (auto* Edit = ChildAs<TGPEdit>(Panel, "Ed_User_Name")) PlayerName = Edit->Text.substr(0, 21);
  Rules->GameState().LevelSetRef = ChosenRef_;
  const std::string Path = plat::JoinPath(Host_.ResourceDir, ChosenFile_);
  // StartingGame_ covers the level start inside NewGame, and MenuGame_ covers the later levels of
  // the same game. Without them GameStarted would take this game for a foreign one and turn the
  // panels off.
  StartingGame_ = true;
  MenuGame_ = true;
  try {
    Rules->NewGame(Path, Difficulty);
  } catch (...) {
    // The start is over even when it fails. Left set, the flag would make GameStarted ignore every
    // later game.
    StartingGame_ = false;
    throw;
  }
  StartingGame_ = false;
  // NewGame can also fail without an exception. The new-game panel has been closed by then, so the
  // main panel is opened to give the player somewhere to go.
  if (!Rules->LevelSetLoaded()) {
    Log("NewGame", "the level set did not load: " + Path);
    ShowMainPanel(nullptr, kPanelCondition);
    return;
  }
  // The panel's queued hiding restores the condition it was shown from: it must give back
  // the game the level start has just set going.
  if (Panel != nullptr) Panel->SavedCondition = static_cast<uint8_t>(K_.GetCondition());
}

// Runs a start supplied by the caller under the same two flags as StartNewGame, so that the game
// counts as the menu's own. An exception is passed on after StartingGame_ is reset.
void TMenuPanels::RunMenuGame(const std::function<void()>& Start) {
  StartingGame_ = true;
  MenuGame_ = true;
  try {
    Start();
  } catch (...) {
    StartingGame_ = false;
    throw;
  }
  StartingGame_ = false;
}

void TMenuPanels::CallBackMain(TGPStructure* Sender) {
  // The main panel is opened before the sender's form is closed, so the form active at this moment
  // becomes its owner.
  ShowMainPanel(K_.ActiveForm, kPanelCondition);
  if (TGPForm* Owner = FindOwnerForm(Sender)) K_.CloseForm(Owner->Name);
}

void TMenuPanels::Cancel(TGPStructure* Sender) {
  TGPForm* Panel = FindOwnerForm(Sender);
  if (Panel == nullptr) return;
  // The owner is fetched before the close and then opened by name. A panel without an owner just
  // closes.
  TGPBaseInterface* Owner = Panel->GetOwnerForm();
  K_.CloseForm(Panel->Name);
  if (Owner != nullptr) K_.OpenForm(Owner->Name, nullptr, kPanelCondition);
}

void TMenuPanels::AboutShow(TGPStructure* /*Sender*/) {
  TakeClick();
  RememberActivePanel();
  // Message 15 is the number for which ShowMessagePanel puts in the program's own text. Both
  // answers do the same, so either button returns to the panel the box was opened from.
  if (!ShowGameMessage(15, 10, [this] { CloseMessagePanel(); }, [this] { CloseMessagePanel(); })) {
    // No box will come back to this panel, so the memory is dropped. Otherwise the next
    // CloseMessagePanel would open it.
    RememberedPanel_.clear();
    NotAvailable("On_Link_About_Show");
  }
}

void TMenuPanels::ProgramExit(TGPStructure* Sender) {
  TakeClick();
  if (auto* M = dynamic_cast<TGPMouse*>(K_.Mouse)) M->SetHovered(Sender);
  RememberActivePanel();
  if (!ShowGameMessage(10, 10, [this] {
        if (Host_.CloseProgram) Host_.CloseProgram();
      },
                       [this] { CloseMessagePanel(); })) {
    RememberedPanel_.clear();
    // When the question cannot be shown, the program closes without asking, so leaving remains
    // possible.
    if (Host_.CloseProgram) Host_.CloseProgram();
  }
}

void TMenuPanels::HelpHTML(TGPStructure* /*Sender*/) {
  TakeClick();
  // Empty text means success and anything else describes what failed. A host without OpenHelp
  // therefore counts as success, and the click does nothing.
  const std::string Failed = Host_.OpenHelp ? Host_.OpenHelp() : std::string();
  if (!Failed.empty()) HelpNotOpened(Failed);
}

void TMenuPanels::HelpNotOpened(const std::string& Failed) {
  // No program opens the help: the player is told, over the panel the button is on.
  RememberActivePanel();
  // The message is built here and shown directly, not through ShowGameMessage, so it works even
  // while there are no rules.
  TGameMessage M;
  M.Title = MessageCaption(kHelpMessage);
  M.Text = FormatMessageText(kHelpMessage, Failed);
  M.Image = plat::Format("MessageImage_%D", {10});
  M.Ok = [this] { CloseMessagePanel(); };
  M.CancelEnabled = false;
  if (!ShowMessagePanel(M)) {
    RememberedPanel_.clear();
    Log("Help", M.Text);
  }
}

void TMenuPanels::ShowHelp(TGPStructure* Sender) {
  CursorToWidget(Sender, "TB_Cancel_Help");
  // Without an input object the key names come out empty, but the panel still opens and keeps its
  // rows.
  const plat::TKeyAssignList* Keys = K_.Input != nullptr ? &K_.Input->Keyboard.KeyAssigns : nullptr;
  // Keys are named in the run's language, as the options panel names them.
  // A key the engine has no name for (Enter) keeps the input layer's name.
  TKeyNames Names;
  Names.Load(Host_.MainArchive, Host_.Language);
  auto Named = [&Names](int32_t Code) -> std::string {
    std::string Name = Names.Name(Code);
    return Name.empty() ? plat::KeyName(Code) : Name;
  };
  auto KeyText = [Keys, &Named](int32_t State) -> std::string {
    if (Keys == nullptr || State < 0 || State >= plat::kInputStateCount) return {};
    // An input state can have several keys; the help names the first one assigned to it.
    return Named((*Keys)[static_cast<size_t>(State)][0]);
  };
  if (auto* Grid = ChildAs<TGPCustomGrid>(Sender, "CG_KeyHelp")) {
    Grid->Selectable = false;
    for (int32_t Row = 0; Row <= 5; ++Row) Grid->SetCell(0, Row, KeyText(Row));
  }
  if (auto* Grid = ChildAs<TGPCustomGrid>(Sender, "CG_ExpanKeyHelp")) {
    Grid->Selectable = false;
    plat::TStringList Lines;
    const std::string Text = StringItem("Title_Key_%S");
    if (!Text.empty()) Lines.SetText(Text);
    auto Line = [&Lines](int32_t I) -> std::string {
      // With no text at all each row shows this placeholder. With a text that is too short, the
      // rows past its end stay blank.
      if (Lines.Count() == 0) return "Test";
      return I >= 0 && I < Lines.Count() ? Lines[I] : std::string();
    };
    for (int32_t I = 1; I < Grid->RowCount; ++I) {
      const int32_t S = I < 6 ? 0 : 1;
      const int32_t Position = I + S + 5;
      // A taller grid must not read past the 23 entries. I = 16 gives position 22, the last one,
      // and the loop ends at 17.
      if (Position >= static_cast<int32_t>(kHelpOrder.size())) break;
      Grid->SetCell(0, I - S, Line(I + S - 1));
      std::string Key = KeyText(kHelpOrder[static_cast<size_t>(Position)]);
      if (I == 6) Key += ", " + Named(plat::VK_PAUSE);
      Grid->SetCell(1, I - S, Key);
    }
  }
}

void TMenuPanels::CreditsShow(TGPStructure* Sender) {
  CursorToWidget(Sender, "TB_Credits_Cancel");
  SetLabel(Sender, "L_Name_PRG", Host_.ProductName);
  // The version line and the job titles come in the run's language when the archive has them.
  SetLabel(Sender, "L_Version_PRG", VersionLine());
  plat::TStringList Roles;
  if (const std::string Text = StringItem("Credit_Roles_%S"); !Text.empty()) Roles.SetText(Text);
  SetLabel(Sender, "L_Copyright_PRG", Host_.Copyright);
  if (auto* Grid = ChildAs<TGPCustomGrid>(Sender, "TGrid_Credits")) {
    Grid->Selectable = false;
    for (size_t Row = 0; Row < kCredits.size(); ++Row) {
      const int32_t R = static_cast<int32_t>(Row);
      // The translated titles are matched by line to the built-in rows, so the text must keep
      // their order. A missing or empty line falls back to the English title of that row.
      Grid->SetCell(0, R, R < Roles.Count() && !Roles[R].empty() ? Roles[R] : std::string(kCredits[Row].first));
      Grid->SetCell(1, static_cast<int32_t>(Row), kCredits[Row].second);
    }
  }
}

// The common key handling of the panels: the children see the key first, then Enter and Esc act on
// the panel itself. It does nothing during play, when no form is up.
void TMenuPanels::PanelKeyDown(TGPStructure* Sender, const TDXInputStates& Key) {
  const TConditionKernel C = K_.GetCondition();
  if (C != TConditionKernel::FormOverGame && C != TConditionKernel::InterfaceOnly) return;
  auto* Panel = dynamic_cast<TGPForm*>(Sender);
  if (Panel == nullptr) return;
  TDXInputStates States = Key;
  // The walk uses a copy of the child list, because a child's handler may open or close forms and
  // change the list while it is being read.
  for (TGPStructure* Child : std::vector<TGPStructure*>(Panel->GetChildren()))
    if (Child != nullptr && !Child->Name.empty() && Child->OnDXKeyDown) Child->OnDXKeyDown(Child, States);
  if (Panel->Name == "MainPanel" && States == kEnterKey) {
    // Enter on the main panel starts a new game, as its first button does.
    NewGameShow(Panel);
    return;
  }
  if (States != kEscKey) return;
  if (Panel->Name == "MainPanel") {
    // Esc on the main panel asks whether to leave.
    ProgramExit(Panel);
    return;
  }
  // Esc does what Cancel does: with an owner the player goes back to it, without one the panel
  // just closes.
  if (TGPBaseInterface* Owner = Panel->GetOwnerForm()) {
    K_.CloseForm(Panel->Name);
    K_.OpenForm(Owner->Name, nullptr, kPanelCondition);
  } else {
    K_.CloseForm(Panel->Name);
  }
}

void TMenuPanels::NewGameKeyOk(TGPStructure* Sender, const TDXInputStates& Key) {
  if (Key == kEnterKey) {
    // Enter in the name field must not start the game while the player is typing, so it is dropped
    // here. In either case it does not reach PanelKeyDown.
    if (K_.FocusedControl == nullptr || K_.FocusedControl->ClassName() != "TGPEdit") StartNewGame(Sender);
    return;
  }
  // Up and down walk the list of level sets.
  if (Key == kUpKey || Key == kDownKey) {
    StepSubject(Sender, Key == kUpKey ? -1 : 1);
    return;
  }
  // Other keys, Esc among them, get the common treatment.
  PanelKeyDown(Sender, Key);
}

void TMenuPanels::MessageKeyOk(TGPStructure* Sender, const TDXInputStates& Key) {
  // Enter presses Ok; Esc presses Cancel, unless the message disabled it.
  const char* Name = Key == kEnterKey ? "Ok_Message" : Key == kEscKey ? "Cancel_Message" : nullptr;
  if (Name == nullptr) return;
  auto* B = ChildAs<TGPButton>(FindOwnerForm(Sender), Name);
  // A key without a button, a disabled button and a button with no answer all end here, so Esc
  // cannot dismiss a message that has to be confirmed.
  if (B == nullptr || !B->GetEnabled() || !B->OnGPMouseDown) return;
  // The mouse-down event is called because ShowMessagePanel hangs the answers there and clears the
  // click event.
  B->OnGPMouseDown(Sender);
}

// Hiding the logo is what brings up the main panel, so a logo that ran its time and one cut short
// by a key continue the same way. No owner is given, as there is nothing to go back to.
void TMenuPanels::LogoHide(TGPStructure* /*Sender*/) { ShowMainPanel(nullptr, kPanelCondition); }

void TMenuPanels::LogoKey(TGPStructure* Sender, const TDXInputStates& Key) {
  auto* Logo = dynamic_cast<TGPForm*>(Sender);
  if (Logo == nullptr || Key.Empty()) return;
  // The logo is not closed directly. Its show count is set to its full show time, so it counts as
  // having been shown long enough. An empty key state is not a key press and changes nothing.
  Logo->SetShowCount(static_cast<uint16_t>(Logo->GetTimeShow()));
}
