/*
 * Reads widget definitions in their text and binary forms, builds the widgets under a kernel and
 * checks tree, properties and events, then writes them out again. Both forms share a header and a
 * count of top-level blocks; just the body differs. Event lines are resolved by name through a
 * handler registry, which must be filled before reading. A failed read raises one of two
 * exceptions and takes back what it had built. The last test loads the default content, if it is
 * present, and compares it with a separate walk over its text.
 */
#include "engine/interface/interfaces_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/interface/button.h"
#include "engine/interface/check_box.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/grid.h"
#include "engine/interface/image_widgets.h"
#include "engine/interface/label.h"
#include "engine/interface/track_bar.h"
#include "engine/resources/archive.h"
#include "engine/resources/binary_io.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/utils.h"
#include "platform/cp1251.h"
#include "platform/stream.h"

namespace {

// Literals here are UTF-8 while the engine's strings and messages are in a single-byte Cyrillic
// code page, so an unconverted literal would compare unequal.
std::string Cp(const char* utf8) { return plat::FromUtf8(utf8); }

// A definition: header, block count, then the body as given.
std::string Definition(int32_t Blocks, const std::string& Body, int32_t Version = 1,
                       uint8_t MagicFirst = 3) {
  // Builds the bytes in the order the reader takes them: header, block count, body. Version and
  // MagicFirst have valid defaults, and the tests for broken headers change one of them at a time.
  TLevelStreamHeader H;
  H.Version = Version;
  uint8_t Raw[TLevelStreamHeader::kSize];
  H.Serialize(Raw);
  // Written after Serialize, which fills the whole header and would otherwise overwrite the chosen
  // first byte.
  Raw[0] = MagicFirst;
  plat::TMemoryStream M;
  M.WriteBuffer(Raw, sizeof Raw);
  le::WriteInt32(M, Blocks);
  le::WriteBytes(M, Body);
  return M.Data();
}

// Each line gets its ending, the last one too. Eol can be changed because the reader expects CR
// and LF, and one test shows what LF alone does.
std::string Lines(const std::vector<std::string>& L, const char* Eol = "\r\n") {
  std::string S;
  for (const auto& Line : L) S += Line + Eol;
  return S;
}

// Gives each test a fresh kernel and a registry with four handlers of three signatures, so that a
// definition can name a fitting handler, an unfitting one or none.
class InterfacesStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The guard is reset before the kernel is created, and TearDown resets it again after the
    // kernel is gone.
    ResetKernelGuard();
    Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr);
    Handlers.Register<void(TGPStructure*)>("On_Link_Click",
                                           [this](TGPStructure* S) { Clicks.push_back(S); });
    // Its signature with an integer fits no event used here, so naming it must leave the event
    // unassigned.
    Handlers.Register<void(TGPStructure*, int32_t)>("On_Link_Wrong", [](TGPStructure*, int32_t) {});
    Handlers.Register<void(TGPStructure*, uint16_t&, TShiftState)>(
        "On_Link_Key", [this](TGPStructure*, uint16_t& Key, TShiftState) { Keys.push_back(Key); });
    Handlers.Register<void(TGPStructure*, const TDXInputStates&)>(
        "On_Link_DXKey", [this](TGPStructure* S, const TDXInputStates&) { Clicks.push_back(S); });
  }
  void TearDown() override {
    // The kernel goes first, by hand, while the registry and the lists that the handlers write to
    // still exist.
    Kernel.reset();
    ResetKernelGuard();
  }

  std::unique_ptr<TBaseInterfacesStream> ReadText(const std::string& Data) {
    // The stream and the template live just for this call, so callers use the widgets and the
    // version of the returned reader and nothing that would read on.
    plat::TMemoryStream S(Data);
    TLevelStreamHeader Template;
    Template.Version = kInterfaceStreamVersion;
    return TBaseInterfacesStream::CreateFromText("", &S, &Handlers, Kernel.get(), Template,
                                                 plat::fmOpenReadWrite);
  }
  // Differs from ReadText in the entry point alone: header and block count are the same for both
  // forms.
  std::unique_ptr<TBaseInterfacesStream> ReadBinary(const std::string& Data) {
    plat::TMemoryStream S(Data);
    TLevelStreamHeader Template;
    Template.Version = kInterfaceStreamVersion;
    return TBaseInterfacesStream::CreateFromBinary("", &S, &Handlers, Kernel.get(), Template,
                                                   plat::fmOpenReadWrite);
  }
  // A form holding one widget of ClassName with the given property lines.
  TGPInterface* ReadOne(const std::string& ClassName, const std::vector<std::string>& Props) {
    // The block count passed below is 1, because nested blocks are not counted, and Host is the
    // single top-level one.
    std::vector<std::string> L = {"object Host:TGPForm", "Name=Host", "object W:" + ClassName};
    L.insert(L.end(), Props.begin(), Props.end());
    L.push_back("end");
    L.push_back("end");
    auto R = ReadText(Definition(1, Lines(L)));
    EXPECT_EQ(R->Widgets.size(), 1u);
    auto* Host = R->Widgets.at(0);
    EXPECT_EQ(Host->GetChildCount(), 1);
    // The reader is destroyed on return, but the widget belongs to Host and Host to the kernel, so
    // the pointer stays valid until Host is deleted.
    return dynamic_cast<TGPInterface*>(Host->GetChild(0));
  }

  std::unique_ptr<TGPKernel> Kernel;
  THandlerRegistry Handlers;
  std::vector<TGPStructure*> Clicks;
  std::vector<uint16_t> Keys;
};

// The table of names and the factory must agree: each listed name creates a widget that reports
// exactly that name, has class id 200 and can be found in the kernel under the name it was given
// at creation.
TEST_F(InterfacesStreamTest, EveryClassOfTheTableIsMadeByItsExactName) {
  for (const std::string& Name : InterfaceClassNames()) {
    auto* W = CreateWidgetByClassName(Name, Kernel.get(), kInterfaceWidgetClass);
    ASSERT_NE(W, nullptr) << Name;
    EXPECT_EQ(W->ClassName(), Name);
    EXPECT_EQ(W->IDClass, 200);
    EXPECT_EQ(Kernel->FindChild(W->Name), W) << Name;
  }
  // Has to be changed together with the table when a class is added.
  EXPECT_EQ(InterfaceClassNames().size(), 10u);
  // A name in the wrong case, an unknown one and an empty one all give null. The factory does not
  // throw; turning null into an error is left to the reader.
  EXPECT_EQ(CreateWidgetByClassName("tgpform", Kernel.get(), 200), nullptr);
  EXPECT_EQ(CreateWidgetByClassName("TGPPanel", Kernel.get(), 200), nullptr);
  EXPECT_EQ(CreateWidgetByClassName("", Kernel.get(), 200), nullptr);
}

TEST_F(InterfacesStreamTest, TextFormBuildsTheTreeOfNamedWidgets) {
  // Two blocks are counted although four widgets are described, since the button and the label are
  // nested. The last block opens with a line that has no "object" at all: the class after the
  // colon decides.
  auto R = ReadText(Definition(2, Lines({
                                      "object MainPanel:TGPForm",
                                      "Name=MainPanel",
                                      "Left=100",
                                      "Top=50",
                                      "PatternWidth=600",
                                      "object B:TGPButton",
                                      "Name=BT_NewGames",
                                      "Left=10",
                                      "Caption='" + Cp("НОВАЯ ИГРА") + "'",
                                      "Enabled=True",
                                      "OnGPClick=On_Link_Click",
                                      "end",
                                      "object L:TGPLabel",
                                      "Name=Lb_Title",
                                      "Text='Title'",
                                      "end",
                                      "end",
                                      "the name before the colon does not matter:TGPForm",
                                      "Name=Pause",
                                      "end",
                                  })));
  ASSERT_EQ(R->Widgets.size(), 2u);
  EXPECT_EQ(R->Version, 1);
  auto* Main = dynamic_cast<TGPForm*>(Kernel->FindChild("MainPanel"));
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(R->Widgets[0], Main);
  EXPECT_EQ(Main->Left, 100);
  EXPECT_EQ(Main->Top, 50);
  EXPECT_EQ(Main->PatternWidth, 600);
  // The form hangs directly under the kernel, which is not a widget, so it has no owner widget.
  // The button below has the form.
  EXPECT_EQ(Main->OwnerWidget, nullptr);
  auto* Button = dynamic_cast<TGPButton*>(Main->FindChild("BT_NewGames"));
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(Button->OwnerWidget, Main);
  EXPECT_EQ(Button->IDClass, 200);
  EXPECT_EQ(Button->Left, 10);
  EXPECT_EQ(Button->GetCaption(), Cp("НОВАЯ ИГРА"));
  EXPECT_TRUE(Button->GetEnabled());
  ASSERT_TRUE(Button->OnGPClick);
  // Calling the event proves that the bound function is the registered one and passes the sender
  // on, not just that something was assigned.
  Button->OnGPClick(Button);
  EXPECT_EQ(Clicks, std::vector<TGPStructure*>{Button});
  auto* Label = dynamic_cast<TGPLabel*>(Main->FindChild("Lb_Title"));
  ASSERT_NE(Label, nullptr);
  EXPECT_EQ(Label->GetText(), "Title");
  EXPECT_NE(dynamic_cast<TGPForm*>(Kernel->FindChild("Pause")), nullptr);
  // The widgets stay with their parents after the reader is gone.
  R.reset();
  // The reader does not own what it built, so releasing it must leave the tree untouched.
  EXPECT_EQ(Kernel->FindChild("MainPanel"), Main);
}

// One row of the property table: the lines in Props are read into a new widget of Class, and Check
// then looks at the field they should have changed. Check casts to Class without testing, so the
// two must agree.
struct PropertyCase {
  const char* Name;
  std::string Class;
  std::vector<std::string> Props;
  std::function<void(TGPInterface*)> Check;
};

TEST_F(InterfacesStreamTest, TextPropertiesConvertByTheirKind) {
  const PropertyCase Cases[] = {
      {"decimal integer",
       "TGPForm",
       {"Left=-12"},
       [](TGPInterface* W) { EXPECT_EQ(W->Left, -12); }},
      {"hexadecimal integer",
       "TGPForm",
       {"Top=$1F"},
       [](TGPInterface* W) { EXPECT_EQ(W->Top, 31); }},
      {"blanks around = set nothing",
       "TGPForm",
       {"Left = 5", "Top =7"},
       [](TGPInterface* W) {
         // The name is what stands before the equals sign, blanks included, so "Left " matches no
         // property and is skipped like any unknown name.
         EXPECT_EQ(W->Left, 0);
         EXPECT_EQ(W->Top, 0);
       }},
      {"unknown names and lines without = are skipped",
       "TGPForm",
       {"Colour=3", "just a line", "  Left=4", "Left=9"},
       [](TGPInterface* W) { EXPECT_EQ(W->Left, 9); }},
      {"quoted string loses its quotes",
       "TGPButton",
       {"Caption='Start game'"},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPButton*>(W)->GetCaption(), "Start game"); }},
      {"a lone quote becomes empty",
       "TGPButton",
       {"Caption=x", "Caption='"},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPButton*>(W)->GetCaption(), ""); }},
      {"a leading quote takes the last character too",
       "TGPButton",
       {"Caption='abc"},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPButton*>(W)->GetCaption(), "ab"); }},
      {"string without quotes is kept whole",
       "TGPLabel",
       {"Text=a=b 'c'"},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPLabel*>(W)->GetText(), "a=b 'c'"); }},
      {"empty value gives an empty string",
       "TGPImage",
       {"Paint=x", "Paint="},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPImage*>(W)->Paint, ""); }},
      {"boolean by name, any case",
       "TGPCheckBox",
       {"Checked=tRUE"},
       [](TGPInterface* W) { EXPECT_TRUE(static_cast<TGPCheckBox*>(W)->Checked); }},
      {"boolean False",
       "TGPForm",
       {"Transparent=False"},
       [](TGPInterface* W) { EXPECT_FALSE(W->Transparent); }},
      {"unknown boolean name stores -1, which reads as true",
       "TGPCheckBox",
       {"Checked=Yes"},
       [](TGPInterface* W) { EXPECT_TRUE(static_cast<TGPCheckBox*>(W)->Checked); }},
      {"enumeration by name",
       "TGPImage",
       {"Alignment=gaCenter"},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPImage*>(W)->Alignment, gaCenter); }},
      {"real with a comma",
       "TGPLabel",
       {"FontDX=1,5"},
       [](TGPInterface* W) { EXPECT_FLOAT_EQ(static_cast<TGPLabel*>(W)->Font->DX, 1.5f); }},
      {"real with a point",
       "TGPLabel",
       {"FontDY=-2.25"},
       [](TGPInterface* W) { EXPECT_FLOAT_EQ(static_cast<TGPLabel*>(W)->Font->DY, -2.25f); }},
      {"a bad real leaves the value and reading goes on",
       "TGPLabel",
       {"FontDX=2", "FontDX=two", "Left=3"},
       [](TGPInterface* W) {
         // A bad real is skipped and 2 stays, whereas a bad integer raises, as the broken
         // definitions show.
         EXPECT_FLOAT_EQ(static_cast<TGPLabel*>(W)->Font->DX, 2.0f);
         EXPECT_EQ(W->Left, 3);
       }},
      {"edit font properties",
       "TGPEdit",
       {"FontSize=14", "FontColorFront=255", "FontName=Arial"},
       [](TGPInterface* W) {
         auto* E = static_cast<TGPEdit*>(W);
         EXPECT_EQ(E->Font->GetSize(), 14);
         EXPECT_EQ(E->Font->ColorFront, 255u);
         // The font name is kept in capitals, so "Arial" comes back as "ARIAL".
         EXPECT_EQ(E->Font->GetName(), "ARIAL");
         // No line sets Text, so this is the value the editor has from its creation.
         EXPECT_EQ(E->Text, "Text");
       }},
      {"grid properties",
       "TGPCustomGrid",
       {"ColCount=3", "RowCount=10", "FixedRows=1", "NameEdit=Ed_Key", "ColPaint=Strip"},
       [](TGPInterface* W) {
         auto* G = static_cast<TGPCustomGrid*>(W);
         EXPECT_EQ(G->ColCount, 3);
         EXPECT_EQ(G->RowCount, 10);
         EXPECT_EQ(G->FixedRows, 1);
         EXPECT_EQ(G->NameEdit, "Ed_Key");
         EXPECT_EQ(G->ColPaint, "Strip");
       }},
      {"track bar",
       "TGPTrackBar",
       {"Min=0", "Max=10", "Value=4", "Width=200"},
       [](TGPInterface* W) {
         auto* T = static_cast<TGPTrackBar*>(W);
         EXPECT_EQ(T->Max, 10);
         EXPECT_EQ(T->Value, 4);
         EXPECT_EQ(T->Width, 200);
       }},
      {"roll image",
       "TGPRollImage",
       {"RollTick=3"},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPRollImage*>(W)->RollTicks, 3); }},
      {"slide show",
       "TGPSlideShow",
       {"Interval=5", "CountSlide=3", "Enabled=True"},
       [](TGPInterface* W) {
         auto* S = static_cast<TGPSlideShow*>(W);
         EXPECT_EQ(S->Interval, 5);
         EXPECT_EQ(S->CountSlide, 3);
         EXPECT_TRUE(S->Enabled);
       }},
      {"slide show interval at creation",
       "TGPSlideShow",
       {},
       [](TGPInterface* W) { EXPECT_EQ(static_cast<TGPSlideShow*>(W)->Interval, 1000); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The properties are read inside a host form, so the widget is nested and reading it goes
    // through the same path as in a real menu.
    TGPInterface* W = ReadOne(C.Class, C.Props);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->ClassName(), C.Class);
    C.Check(W);
    // Each case builds its own host form.
    Kernel->RemoveChild(W->OwnerWidget);
    // Host takes the tested widget with it. It has to go before the next case, which creates
    // another form with the same name.
    delete W->OwnerWidget;
  }
}

TEST_F(InterfacesStreamTest, EventsBindByNameAndRefuseAnotherSignature) {
  // Longer than a handler name may be. The handler is registered under the first 255 letters, so
  // the event is found only if the reader cuts the 300 letters at the same place.
  const std::string LongName(300, 'H');
  Handlers.Register<void(TGPStructure*)>(LongName.substr(0, 255),
                                         [this](TGPStructure* S) { Clicks.push_back(S); });
  auto R = ReadText(Definition(1, Lines({
                                      "object F:TGPForm",
                                      "Name=F",
                                      "OnGPShow=On_Link_Click",
                                      "OnDXKeyDown=On_Link_DXKey",
                                      "OnGPHide=On_Link_Wrong",
                                      "object B:TGPButton",
                                      "Name=B",
                                      "OnGPClick=No_Such_Handler",
                                      "OnGPEnter=" + LongName,
                                      "OnGPMouseDown=On_Link_Key",
                                      "Left=4",
                                      "end",
                                      "object E:TGPEdit",
                                      "Name=E",
                                      "OnGPKeyDown=On_Link_Key",
                                      "end",
                                      "object E2:TGPEdit",
                                      "Name=E2",
                                      "OnGPKeyDown=On_Link_Click",
                                      "end",
                                      "end",
                                  })));
  auto* F = dynamic_cast<TGPForm*>(Kernel->FindChild("F"));
  ASSERT_NE(F, nullptr);
  EXPECT_TRUE(F->OnGPShow);
  EXPECT_TRUE(F->OnDXKeyDown);
  // On_Link_Wrong is registered, so the refusal comes from its extra integer parameter and not
  // from a missing name.
  EXPECT_FALSE(F->OnGPHide) << "a handler of another signature is refused";
  EXPECT_EQ(F->BoundHandlerName("OnGPShow"), "On_Link_Click");
  auto* B = dynamic_cast<TGPButton*>(F->FindChild("B"));
  ASSERT_NE(B, nullptr);
  EXPECT_FALSE(B->OnGPClick) << "an unknown handler leaves the event unassigned";
  EXPECT_TRUE(B->OnGPEnter) << "names are cut to 255 characters";
  // The key handler exists as well but has the wrong signature for a mouse event.
  EXPECT_FALSE(B->OnGPMouseDown);
  EXPECT_EQ(B->Left, 4) << "reading goes on after an unbound event";
  auto* E = dynamic_cast<TGPEdit*>(F->FindChild("E"));
  ASSERT_NE(E, nullptr);
  ASSERT_TRUE(E->OnGPKeyDown);
  uint16_t Key = 65;
  // The key passes through the widget's own entry point for keys, and a true result tells the
  // caller that a handler took it.
  EXPECT_TRUE(E->ControlKeyDown(Key));
  EXPECT_EQ(Keys, std::vector<uint16_t>{65});
  auto* E2 = dynamic_cast<TGPEdit*>(F->FindChild("E2"));
  ASSERT_NE(E2, nullptr);
  // The opposite mismatch: a plain sender handler is refused by a key event.
  EXPECT_FALSE(E2->OnGPKeyDown);
  // The binding operation on its own.
  EXPECT_TRUE(BindGPEvent(&Handlers, *B, "on_link_click", "onGPClick"));
  // Both names were given in other case than registered and published, so neither lookup depends
  // on case.
  EXPECT_TRUE(B->OnGPClick);
  // Three refusals: an event that does not exist, a property that is no event, and no registry at
  // all. Each returns false without throwing.
  EXPECT_FALSE(BindGPEvent(&Handlers, *B, "On_Link_Click", "OnNoSuchEvent"));
  EXPECT_FALSE(BindGPEvent(&Handlers, *B, "On_Link_Click", "Left"));
  EXPECT_FALSE(BindGPEvent(nullptr, *B, "On_Link_Click", "OnGPClick"));
}

// ---- the binary form

TComponentValue Int(int64_t V) {
  // Builds a typed integer value as it is stored in a binary record.
  TComponentValue C;
  C.Type = TValueType::vaInt32;
  C.Int = V;
  return C;
}
// A plain string by default. Names of enumeration values and of handlers must be passed as
// vaIdent, which is how the records below mark them.
TComponentValue Text(const std::string& S, TValueType T = TValueType::vaString) {
  TComponentValue C;
  C.Type = T;
  C.Text = S;
  return C;
}
// A boolean is carried by the type itself, vaTrue or vaFalse; Int is set to the matching 1 or 0.
TComponentValue Flag(bool B) {
  TComponentValue C;
  C.Type = B ? TValueType::vaTrue : TValueType::vaFalse;
  C.Int = B ? 1 : 0;
  return C;
}

// A negative Count means the real number of blocks, and zero or more would be written as given.
// The records replace the text lines as the body behind the same header.
std::string BinaryDefinition(const std::vector<TComponentRecord>& Blocks, int32_t Count = -1) {
  plat::TMemoryStream Body;
  for (const auto& B : Blocks) WriteComponentRecord(Body, B);
  return Definition(Count < 0 ? static_cast<int32_t>(Blocks.size()) : Count, Body.Data());
}

// Children comes last with an empty default, so a leaf can be written without it, and nesting
// these calls mirrors the widget tree.
TComponentRecord Record(const std::string& Class, const std::string& Name,
                        std::vector<TComponentProperty> Props,
                        std::vector<TComponentRecord> Children = {}) {
  TComponentRecord R;
  R.ClassName = Class;
  R.Name = Name;
  R.Properties = std::move(Props);
  R.Children = std::move(Children);
  return R;
}

// Shows that binary reading gives the same kinds of result as text reading: nested widgets under
// their parents, properties of each type, an enumeration by name and a bound event.
TEST_F(InterfacesStreamTest, BinaryFormBuildsTheSameTree) {
  const auto Data = BinaryDefinition({
      Record("TGPForm", "OptionPanel",
             {{"Left", Int(20)},
              {"Paint", Text("Panel_Option")},
              {"Transparent", Flag(false)},
              {"Alignment", Text("gaCenter", TValueType::vaIdent)},
              {"OnGPShow", Text("On_Link_Click", TValueType::vaIdent)}},
             {Record("TGPCheckBox", "CB_Sound", {{"Checked", Flag(true)}, {"Top", Int(7)}}),
              Record("TGPCustomGrid", "CG_Keys", {{"ColCount", Int(2)}, {"RowCount", Int(6)}},
                     {Record("TGPEdit", "Ed_Inner", {})})}),
      Record("TGPSlideShow", "Show", {{"Interval", Int(3)}, {"Paint", Text("Slide")}}),
  });
  auto R = ReadBinary(Data);
  ASSERT_EQ(R->Widgets.size(), 2u);
  auto* F = dynamic_cast<TGPForm*>(Kernel->FindChild("OptionPanel"));
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->Left, 20);
  EXPECT_EQ(F->Paint, "Panel_Option");
  EXPECT_FALSE(F->Transparent);
  // The name "gaCenter" was stored as an identifier and is turned into the enumeration value while
  // reading.
  EXPECT_EQ(F->Alignment, gaCenter);
  EXPECT_TRUE(F->OnGPShow);
  auto* CB = dynamic_cast<TGPCheckBox*>(F->FindChild("CB_Sound"));
  ASSERT_NE(CB, nullptr);
  EXPECT_TRUE(CB->Checked);
  EXPECT_EQ(CB->Top, 7);
  auto* G = dynamic_cast<TGPCustomGrid*>(F->FindChild("CG_Keys"));
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->RowCount, 6);
  // The edit is nested in the grid, two levels below the form, so children are read at any widget
  // and not just at a form.
  EXPECT_NE(dynamic_cast<TGPEdit*>(G->FindChild("Ed_Inner")), nullptr);
  auto* S = dynamic_cast<TGPSlideShow*>(Kernel->FindChild("Show"));
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->Interval, 3);
}

// ---- broken definitions

enum class Raised { Header, Create };

// Data is a function, so the bytes are made when the case runs. Binary picks the reader, and
// Message needs to be just a part of the text raised.
struct BrokenCase {
  const char* Name;
  std::function<std::string()> Data;
  bool Binary;
  Raised Kind;
  std::string Message;  // a part of the message
};

// Each case breaks one thing. Where a good block comes first, the failure happens after widgets
// have already been built, and the kernel must afterwards hold what it held before.
TEST_F(InterfacesStreamTest, BrokenDefinitionsRaiseAndTakeBackEverythingTheyBuilt) {
  // A complete form with a button. Put in front of a broken block, it gives the reader a finished
  // tree that it has to remove again.
  const auto Good = Lines({"object A:TGPForm", "Name=Good", "object B:TGPButton", "end", "end"});
  const BrokenCase Cases[] = {
      {"wrong magic", [] { return Definition(0, "", 1, 4); }, false, Raised::Header,
       Cp("Ошибка заголовка файла .")},
      {"version 2", [] { return Definition(0, "", 2); }, false, Raised::Header,
       Cp("Ошибка заголовка файла")},
      {"short header", [] { return std::string("\x03ZNL", 4); }, false, Raised::Header,
       Cp("Ошибка заголовка файла")},
      {"blank after the colon",
       [&] {
         // The blank is not trimmed but becomes part of the class name, which is why the expected
         // message has two blanks in a row.
         return Definition(2, Good + Lines({"object Panel: TGPForm", "end"}));
       },
       false, Raised::Create, Cp("Неизвестный тип  TGPForm")},
      {"a class the table does not have",
       [&] {
         // The unknown class is nested in P, so a half-read form has to be removed together with
         // the finished one.
         return Definition(2,
                           Good + Lines({"object P:TGPForm", "object Q:TGPPanel", "end", "end"}));
       },
       false, Raised::Create, Cp("Неизвестный тип TGPPanel")},
      {"lines ended by LF alone pair up",
       [] {
         // The LF is dropped and the following line is joined on, so the class name is read as
         // "TGPFormLeft=1".
         return Definition(1, Lines({"object A:TGPForm", "Left=1", "end"}, "\n"));
       },
       false, Raised::Create, Cp("Неизвестный тип TGPFormLeft=1")},
      {"integer that is not a number",
       [&] {
         return Definition(2, Good + Lines({"object P:TGPForm", "Name=P", "Left=abc", "end"}));
       },
       false, Raised::Create, "'abc' is not a valid integer value"},
      {"empty integer",
       [&] {
         // An empty value is no integer either. The message counts lines within the body: the
         // object line is 1 and "Left=" is 2.
         return Definition(1, Lines({"object P:TGPForm", "Left=", "end"}));
       },
       false, Raised::Create, Cp("строка 2")},
      {"integer out of the property's range",
       [&] {
         // 300 is a valid integer, so the conversion succeeds and the failure comes from the range
         // of the property.
         return Definition(1, Lines({"object P:TGPEdit", "FontSize=300", "end"}));
       },
       false, Raised::Create, "Range check error"},
      {"block without its end",
       [&] {
         // The text ends while P and Q are both open, so the missing line is noticed at the end of
         // the data and not at a wrong line.
         return Definition(2, Good + Lines({"object P:TGPForm", "object Q:TGPLabel", "Left=1"}));
       },
       false, Raised::Create, Cp("блок без строки end")},
      {"more blocks counted than given", [&] { return Definition(3, Good); }, false, Raised::Create,
       Cp("описание кончилось")},
      {"two widgets of one name",
       [&] {
         // Both labels belong to the same form, so the second "Name=X" collides with the first.
         return Definition(1, Lines({"object P:TGPForm", "object A:TGPLabel", "Name=X", "end",
                                     "object B:TGPLabel", "Name=X", "end", "end"}));
       },
       false, Raised::Create, "A component named X already exists"},
      {"nesting too deep",
       [] {
         // Forty forms inside each other with all their end lines present, so depth is the one
         // thing wrong with the definition.
         std::vector<std::string> L;
         for (int I = 0; I < 40; ++I) L.push_back("object F:TGPForm");
         for (int I = 0; I < 40; ++I) L.push_back("end");
         return Definition(1, Lines(L));
       },
       false, Raised::Create, Cp("вложенность")},
      {"binary: unknown class",
       [] {
         return BinaryDefinition({Record("TGPForm", "Good", {}), Record("TGPNothing", "N", {})});
       },
       true, Raised::Create, Cp("Неизвестный тип TGPNothing")},
      {"binary: unknown property",
       [] {
         // An unknown property raises in the binary form, while the text form skips such a line.
         // The good form before it has a child, so the removal must cover a tree.
         return BinaryDefinition({Record("TGPForm", "Good", {}, {Record("TGPLabel", "L", {})}),
                                  Record("TGPForm", "P", {{"Colour", Int(1)}})});
       },
       true, Raised::Create, "Property Colour does not exist"},
      {"binary: unknown handler",
       [] {
         // The text form leaves an event unassigned when its handler is unknown; the binary form
         // treats the same thing as an invalid value.
         return BinaryDefinition(
             {Record("TGPForm", "P", {{"OnGPShow", Text("Nobody", TValueType::vaIdent)}})});
       },
       true, Raised::Create, "Invalid property value"},
      {"binary: handler of another signature",
       [] {
         return BinaryDefinition(
             {Record("TGPForm", "P", {{"OnGPShow", Text("On_Link_Key", TValueType::vaIdent)}})});
       },
       true, Raised::Create, "Invalid property value"},
      {"binary: cut short",
       [] {
         // Two sound blocks with the last three bytes missing: the first reads completely and the
         // second breaks off, which the message reports as block 2.
         std::string D =
             BinaryDefinition({Record("TGPForm", "Good", {}), Record("TGPForm", "P", {})});
         return D.substr(0, D.size() - 3);
       },
       true, Raised::Create, Cp("блок 2")},
  };
  // Stands for widgets that were there before the reading. Cleaning up must remove what the failed
  // reader made, not empty the kernel.
  auto* Existing = new TGPForm(Kernel.get(), 200);
  Existing->Name = "Existing";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Data = C.Data();
    std::string Message;
    bool Header = false;
    try {
      if (C.Binary)
        ReadBinary(Data);
      else
        ReadText(Data);
      // Records the failure without leaving the loop body, so the checks on the kernel below still
      // run.
      ADD_FAILURE() << "no exception";
    } catch (const EFLReadHeder& E) {
      Header = true;
      Message = E.Message();
    } catch (const EFLInterfacesCreat& E) {
      Message = E.Message();
    }
    EXPECT_EQ(Header, C.Kind == Raised::Header);
    // The message is searched in its own code page and converted for the failure output alone, so
    // that it can be read in a terminal.
    EXPECT_NE(Message.find(C.Message), std::string::npos) << plat::ToUtf8(Message);
    // Nothing half-built: the kernel holds what it held before.
    ASSERT_EQ(Kernel->GetChildCount(), 1);
    // Compared as a pointer, since another form in the same place would also give a count of 1.
    EXPECT_EQ(Kernel->GetChild(0), Existing);
    EXPECT_EQ(Existing->GetChildCount(), 0);
  }
}

TEST_F(InterfacesStreamTest, ANilKernelIsRefused) {
  // Zero blocks and an empty body are otherwise acceptable, so the missing kernel is the one thing
  // left to complain about.
  plat::TMemoryStream S(Definition(0, ""));
  TLevelStreamHeader Template;
  Template.Version = 1;
  try {
    TBaseInterfacesStream::CreateFromText("", &S, &Handlers, nullptr, Template, 2);
    FAIL();
  } catch (const EFLInterfacesCreat& E) {
    EXPECT_EQ(E.Message(), Cp("Ошибка при создании Interfaces Kernel=nil"));
  }
}

TEST_F(InterfacesStreamTest, AFileIsReadAndItsHeaderCopiedIntoTheTemplate) {
  // A random number and the test's name go into the folder name to keep it apart from folders of
  // other tests. It is removed at the end.
  const auto Dir = std::filesystem::temp_directory_path() /
                   ("interfaces_stream_" + std::to_string(std::rand()) +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(Dir);
  const std::string Path = (Dir / "Menus.def").string();
  {
    TLevelStreamHeader H;
    H.Version = 1;
    // A mark the reader has no use for: finding 42 in the template afterwards shows that the whole
    // header was copied out and not just the version.
    H.Reserved[0] = 42;
    uint8_t Raw[TLevelStreamHeader::kSize];
    H.Serialize(Raw);
    std::ofstream Out(Path, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Raw), sizeof Raw);
    const std::string Body = Lines({"object A:TGPForm", "Name=FromFile", "end"});
    const int32_t One = 1;
    Out.write(reinterpret_cast<const char*>(&One), 4);
    Out << Body;
  }
  TLevelStreamHeader Template;
  Template.Version = 1;
  // With a path and no stream the reader opens the file itself; the other tests do the opposite
  // and pass an empty path.
  auto R = TBaseInterfacesStream::CreateFromText(Path, nullptr, &Handlers, Kernel.get(), Template,
                                                 plat::fmOpenRead);
  EXPECT_NE(Kernel->FindChild("FromFile"), nullptr);
  EXPECT_EQ(Template.Reserved[0], 42);
  // The reader keeps the path without its extension.
  EXPECT_EQ(R->FileName, JoinPath(Dir.string(), "Menus"));
  R.reset();
  std::filesystem::remove_all(Dir);
}

// The header can name a file of class lists, which is looked up in the Resource folder and fills
// the global name tables before the widgets are used. The test points the global resource folder
// at a temporary one, so both have to be put back at the end.
TEST_F(InterfacesStreamTest, AFileNamingAClassListArchiveLoadsItsListsFromTheResourceFolder) {
  // Saved because the resource folder is global state that later tests in the same process also
  // see.
  const std::string SavedExe = ResourceDirs().ExeDir;
  const auto Dir =
      std::filesystem::temp_directory_path() / ("interfaces_lists_" + std::to_string(std::rand()));
  std::filesystem::create_directories(Dir / "Resource");
  InitResourceDirs(Dir.string() + "/");
  {
    plat::TMemoryStream Lists;
    // Five lists in a fixed order. Just the first and the last hold a name, which the checks below
    // find under Unit and Interface, so a shifted order would show.
    WriteClassLists(Lists, {{"Paddle"}, {}, {}, {}, {"SidePanel"}});
    std::ofstream((Dir / "Resource" / "Menus.cls").string(), std::ios::binary) << Lists.Data();
  }
  const auto Write = [&](const std::string& ListName) {
    TLevelStreamHeader H;
    H.Version = 1;
    // Must be set before Serialize, since the name travels inside the header bytes.
    H.SetListArchiveName(ListName);
    uint8_t Raw[TLevelStreamHeader::kSize];
    H.Serialize(Raw);
    plat::TMemoryStream M;
    M.WriteBuffer(Raw, sizeof Raw);
    le::WriteInt32(M, 1);
    le::WriteBytes(M, Lines({"object A:TGPForm", "Name=Listed", "end"}));
    const std::string Path = (Dir / "Menus.def").string();
    std::ofstream(Path, std::ios::binary) << M.Data();
    return Path;
  };
  TLevelStreamHeader Template;
  Template.Version = 1;
  // The file on disk is "Menus.cls", so the name from the header has to be found regardless of
  // case.
  TBaseInterfacesStream::CreateFromText(Write("menus.CLS"), nullptr, &Handlers, Kernel.get(),
                                        Template, plat::fmOpenRead);
  // Names count from 1, so the single entry of a list is number 1.
  EXPECT_EQ(ClassNames(TClassListKind::Unit).Name(1), "Paddle");
  EXPECT_EQ(ClassNames(TClassListKind::Interface).Name(1), "SidePanel");
  EXPECT_NE(Kernel->FindChild("Listed"), nullptr);
  // A list file that is not there, or a name that is not a plain file name, is an error.
  for (const char* Bad : {"Missing.cls", "../Menus.cls"}) {
    // Removes the form left by the successful load, so that the count of 0 below speaks about the
    // failing load alone. In the second round there is none and the lookup gives null.
    if (TGPStructure* Listed = Kernel->FindChild("Listed")) {
      Kernel->RemoveChild(Listed);
      delete Listed;
    }
    EXPECT_THROW(TBaseInterfacesStream::CreateFromText(Write(Bad), nullptr, &Handlers, Kernel.get(),
                                                       Template, plat::fmOpenRead),
                 EFLInterfacesCreat)
        << Bad;
    // The widget block itself is valid, so an error in the lists must also leave no form behind.
    EXPECT_EQ(Kernel->GetChildCount(), 0);
  }
  for (auto Kind : {TClassListKind::Unit, TClassListKind::MapElement, TClassListKind::Cursor,
                    TClassListKind::Effect, TClassListKind::Interface})
    ClassNames(Kind).Clear();
  // Puts the saved folder back before the temporary one is deleted, so the global setting does not
  // keep pointing at a folder that is gone.
  InitResourceDirs(SavedExe);
  std::filesystem::remove_all(Dir);
}

// ---- writing and reading back

std::string ResourceDirForWriting() {
  // Without the variable the path leads to a folder that is not expected to exist, so the caller's
  // check for the archive fails and that case is left out.
  const char* Bin = std::getenv("ZV_BIN_DIR");
  return Bin != nullptr ? std::string(Bin) + "/Resource/" : std::string("/nonexistent/");
}

// Returns the written bytes as a string, so two generations can be compared with a plain equality.
std::string Written(const std::vector<TGPInterface*>& Widgets, TBaseInterfacesStream::TForm Form) {
  plat::TMemoryStream M;
  WriteInterfaceDefinition(M, Widgets, Form);
  return M.Data();
}

// Compares generations with each other and not with the input. The first writing settles the
// spelling, for example of hexadecimal or quoted values; from then on text and binary must
// reproduce the same bytes whichever of the two they were read from.
TEST_F(InterfacesStreamTest, BothFormsWrittenFromWidgetsReadBackToTheSameWidgets) {
  // Three top-level blocks that between them use every widget class but one level of nesting.
  // Values are spelled in several ways on purpose: "1,5" beside "-0.25", "$FF00FF" beside 255, and
  // a Paint with one quote, which loses its last letter on the first reading.
  const auto All =
      Definition(3, Lines({
                        "object F:TGPForm",
                        "Name=Panel",
                        "Left=10",
                        "Top=-4",
                        "Alignment=gaCenter",
                        "Transparent=False",
                        "TransparentColor=$FF00FF",
                        "MIDIFile=menu.mid",
                        "Background=Back",
                        "Paint='Panel'",
                        "TimeShow=50",
                        "Cursor=2",
                        "OnGPShow=On_Link_Click",
                        "OnDXKeyDown=On_Link_DXKey",
                        "object L:TGPLabel",
                        "Name=Lb",
                        "Text='" + Cp("Привет, мир") + "'",
                        "PaintAlways=True",
                        "Twinkle=7",
                        "FontName=Arial",
                        "FontSize=18",
                        "FontCopies=3",
                        "FontCopiesDirection=cdUp",
                        "FontDX=1,5",
                        "FontDY=-0.25",
                        "FontColorFront=255",
                        "end",
                        "object B:TGPButton",
                        "Name=Bt",
                        "Caption='&Go'",
                        "FontName=Font_Menu",
                        "Enabled=True",
                        "OnGPClick=On_Link_Click",
                        "OnGPEnter=On_Link_Click",
                        "end",
                        "object C:TGPCheckBox",
                        "Name=Cb",
                        "Checked=True",
                        "end",
                        "object T:TGPTrackBar",
                        "Name=Tb",
                        "Min=1",
                        "Max=9",
                        "Value=5",
                        "Width=120",
                        "Height=16",
                        "end",
                        "object G:TGPCustomGrid",
                        "Name=Cg",
                        "ColCount=2",
                        "RowCount=5",
                        "FixedRows=1",
                        "ColPaint=Strip",
                        "NameEdit=Ed",
                        "OnSelect=On_Link_Click",
                        "end",
                        "object E:TGPEdit",
                        "Name=Ed",
                        "FontSize=12",
                        "FontColorBackground=65280",
                        "OnGPKeyDown=On_Link_Key",
                        "end",
                        "object I:TGPImage",
                        "Name=Im",
                        "Paint='Preview",
                        "end",
                        "end",
                        "object R:TGPRollImage",
                        "Name=Roll",
                        "RollTick=4",
                        "Paint=Anim",
                        "end",
                    }) + Lines({"object S:TGPSlideShow", "Name=Show", "Interval=25", "CountSlide=4",
                                "CurrentSlide=1", "Enabled=True", "Paint=Slide", "end"}));
  std::vector<std::pair<const char*, std::string>> Cases = {{"every class", All}};
  const std::string Content = ResourceDirForWriting() + "Zarvelune3.bif";
  std::unique_ptr<TGPResource> Archive;
  // The second case is added just when the archive is there, so the test also works without the
  // built content.
  if (std::filesystem::exists(Content)) {
    Archive = std::make_unique<TGPResource>(Content, plat::fmOpenRead);
    if (Archive->Locate("Forms", "GPInterface")) {
      std::string Entry;
      char Buf[4096];
      // Reads in pieces until nothing more comes, so the entry may be longer than the buffer.
      for (int64_t N; (N = Archive->Read(Buf, sizeof Buf)) > 0;)
        Entry.append(Buf, static_cast<size_t>(N));
      Cases.push_back({"the default content", Entry});
    }
  }
  // Takes child 0 again and again, because each removal moves the others up. The kernel has to be
  // empty before the next reading, or the same widget names would collide.
  const auto Clear = [&] {
    while (Kernel->GetChildCount() > 0) {
      TGPStructure* C = Kernel->GetChild(0);
      Kernel->RemoveChild(C);
      delete C;
    }
  };
  for (const auto& [Name, Data] : Cases) {
    SCOPED_TRACE(Name);
    // Handlers the test does not register stay unbound in every generation alike.
    const auto First = ReadText(Data);
    // Both forms are written before Clear, because the pointers in First->Widgets are of no use
    // once the widgets are deleted.
    const std::string Text1 = Written(First->Widgets, TBaseInterfacesStream::TForm::Text);
    const std::string Binary1 = Written(First->Widgets, TBaseInterfacesStream::TForm::Binary);
    Clear();
    const auto FromBinary = ReadBinary(Binary1);
    // Binary to widgets to text must equal the text written directly, so neither form may drop a
    // property that the other keeps.
    EXPECT_EQ(Written(FromBinary->Widgets, TBaseInterfacesStream::TForm::Text), Text1);
    EXPECT_EQ(Written(FromBinary->Widgets, TBaseInterfacesStream::TForm::Binary), Binary1);
    Clear();
    const auto FromText = ReadText(Text1);
    EXPECT_EQ(Written(FromText->Widgets, TBaseInterfacesStream::TForm::Text), Text1);
    Clear();
  }
  // What a line cannot carry is left out rather than written wrongly.
  auto* L = new TGPLabel(Kernel.get(), 200);
  // A line break would split the property over two lines, so the writer has to leave Text out.
  L->SetText("two\r\nlines");
  L->Name = "Quote'd";
  auto* I = new TGPImage(Kernel.get(), 200);
  I->Paint = "'quoted'";
  // No name belongs to the value 200, and a text definition writes enumerations by name, so this
  // property is left out as well.
  I->Alignment = static_cast<TGPAlignment>(200);
  const std::string Text = Written({L, I}, TBaseInterfacesStream::TForm::Text);
  EXPECT_EQ(Text.find("Text="), std::string::npos) << Text;
  // The search starts at the image's block, because the label's block before it may hold an
  // Alignment line of its own.
  const std::string ImageBlock = Text.substr(Text.find(":TGPImage"));
  EXPECT_EQ(ImageBlock.find("Alignment="), std::string::npos) << ImageBlock;
  // The value has quotes of its own, and the reader drops the first and last character of a value
  // that starts with one. The writer therefore adds a second pair, and "''quoted''" reads back as
  // "'quoted'".
  EXPECT_NE(ImageBlock.find("Paint=''quoted''"), std::string::npos) << ImageBlock;
  Clear();
  const auto Back = ReadText(Text);
  ASSERT_EQ(Back->Widgets.size(), 2u);
  // Blocks keep the order in which the widgets were passed, so index 1 is the image.
  EXPECT_EQ(static_cast<TGPImage*>(Back->Widgets[1])->Paint, "'quoted'");
  EXPECT_EQ(Back->Widgets[0]->Name, "Quote'd");
}

// ---- the default content

std::string ResourceDir() {
  // Returns an empty string when the variable is not set, which the test below takes as a reason
  // to skip.
  const char* Bin = std::getenv("ZV_BIN_DIR");
  return Bin != nullptr ? std::string(Bin) + "/Resource/" : std::string();
}

// Reads the definition twice: once as plain lines, to collect each property and event it names,
// and once through the real loader. The two views are then compared, so a misspelled property or
// an event that did not bind shows up even though the text reader skips such lines silently.
TEST_F(InterfacesStreamTest, TheDefaultContentsPanelsLoadWithEveryPropertyKnownAndEveryEventBound) {
  const std::string Path = ResourceDir() + "Zarvelune3.bif";
  if (ResourceDir().empty() || !std::filesystem::exists(Path))
    GTEST_SKIP() << "the default content is not built";
  TGPResource Archive(Path, plat::fmOpenRead);
  ASSERT_EQ(Archive.Status, 0);
  ASSERT_TRUE(Archive.Locate("Forms", "GPInterface"));

  // Walk the text once to see every property line and the event it binds, as the game's
  // handlers would see them: key events take the input-state set, every other a sender.
  uint8_t Raw[TLevelStreamHeader::kSize];
  // Locate has placed the archive at the start of the entry, so header and count must be read off
  // before the first line of text.
  Archive.ReadBuffer(Raw, sizeof Raw);
  const int32_t Blocks = le::ReadInt32(Archive);
  // Class is the class of the innermost open block, which is needed later to look the property up.
  struct Line {
    std::string Class, Name, Value;
  };
  std::vector<Line> PropertyLines;
  // Holds the classes of the blocks still open, the innermost last. An object line pushes and an
  // end line pops.
  std::vector<std::string> Stack;
  int32_t Seen = 0;
  // Having seen the last top-level block is not enough, since its own lines and children still
  // follow; the walk ends when the stack is empty too.
  while (Seen < Blocks || !Stack.empty()) {
    // Stops the walk if an end line is missing, where the loop condition alone would read on past
    // the data.
    ASSERT_LT(Archive.Position(), Archive.Size());
    const std::string L = ReadStreamLine(Archive);
    if (L == "end") {
      ASSERT_FALSE(Stack.empty());
      Stack.pop_back();
    } else if (L.rfind("object ", 0) == 0) {
      // Counts just the blocks that start with nothing open, which is what the number in the
      // definition counts.
      if (Stack.empty()) ++Seen;
      Stack.push_back(L.substr(L.find(':') + 1));
    } else if (const size_t Eq = L.find('='); Eq != std::string::npos) {
      ASSERT_FALSE(Stack.empty()) << L;
      PropertyLines.push_back({Stack.back(), L.substr(0, Eq), L.substr(Eq + 1)});
    }
  }
  THandlerRegistry Game;
  std::set<std::string> Registered;
  int32_t Events = 0;
  for (const auto& P : PropertyLines) {
    if (P.Name.rfind("On", 0) != 0) continue;
    ++Events;
    // Several widgets may share a handler, which is registered once. The first event that names it
    // decides its signature, so a handler used by events of two kinds would fail to bind in one of
    // them.
    if (!Registered.insert(P.Value).second) continue;
    if (P.Name == "OnDXKeyDown")
      Game.Register<void(TGPStructure*, const TDXInputStates&)>(
          P.Value, [](TGPStructure*, const TDXInputStates&) {});
    else if (P.Name == "OnGPKeyDown")
      Game.Register<void(TGPStructure*, uint16_t&, TShiftState)>(P.Value,
                                                                 [](TGPStructure*, uint16_t&, TShiftState) {});
    else
      Game.Register<void(TGPStructure*)>(P.Value, [](TGPStructure*) {});
  }
  // Guards the comparison further down, which would also hold if no event had been found.
  EXPECT_GT(Events, 100);

  std::vector<TGPInterface*> Panels;
  // The walk has left the archive at the end of the entry, and no Locate is repeated here: the
  // loader finds the entry itself.
  ASSERT_TRUE(LoadInterfaceDefinition(Archive, &Game, Kernel.get(), &Panels));
  std::vector<std::string> Names;
  for (auto* P : Panels) {
    EXPECT_EQ(P->ClassName(), "TGPForm");
    Names.push_back(P->Name);
  }
  EXPECT_EQ(Names, (std::vector<std::string>{"Logo", "MainPanel", "NewGames", "OptionPanel", "Help",
                                             "Credits", "Save_Games", "Load_Games", "MessageBox",
                                             "Pause"}));
  // Every property the content writes is one its class publishes.
  for (const auto& P : PropertyLines) {
    // A new widget of the class is made for each line and removed again at once, so the later
    // lookups in the kernel see the loaded panels alone.
    auto* W = CreateWidgetByClassName(P.Class, Kernel.get(), 200);
    ASSERT_NE(W, nullptr) << P.Class;
    // Asks for the published name directly, because the text reader would have passed over an
    // unknown one without a word.
    EXPECT_NE(W->Published().Find(P.Name), nullptr) << P.Class << "." << P.Name;
    Kernel->RemoveChild(W);
    delete W;
  }
  // Every event of every widget is bound to the handler it names.
  int32_t Bound = 0;
  // A std::function and not a plain lambda, since it calls itself by name to walk down the
  // children.
  std::function<void(TGPStructure*)> Count = [&](TGPStructure* S) {
    // Children that are no widgets have no published properties, so they are passed over, but
    // their own children are still visited.
    if (auto* W = dynamic_cast<TGPInterface*>(S))
      for (const TPropInfo* P : W->Published().Properties())
        if (P->Kind == TPropKind::Method && !P->GetMethodName(*W).empty()) ++Bound;
    for (TGPStructure* C : S->GetChildren()) Count(C);
  };
  for (auto* P : Panels) Count(P);
  // Each event line must have led to one bound event. A smaller number means that some handler was
  // not found or did not fit.
  EXPECT_EQ(Bound, Events);
  // The widgets the menu code looks up by name.
  auto* NewGames = Kernel->FindChild("NewGames");
  // Asserted before use, because the lookups that follow go through this pointer.
  ASSERT_NE(NewGames, nullptr);
  EXPECT_NE(dynamic_cast<TGPEdit*>(NewGames->FindChild("Ed_User_Name")), nullptr);
  EXPECT_NE(dynamic_cast<TGPCustomGrid*>(NewGames->FindChild("CG_ListSubject")), nullptr);
  EXPECT_NE(dynamic_cast<TGPImage*>(NewGames->FindChild("Im_PreViewSubject")), nullptr);
  auto* Help = Kernel->FindChild("Help");
  ASSERT_NE(Help, nullptr);
  EXPECT_NE(dynamic_cast<TGPCustomGrid*>(Help->FindChild("CG_KeyHelp")), nullptr);
}

}  // namespace
