/*
 * Turns an interface definition into a tree of live widgets and back. Create opens or borrows the
 * stream, checks the header and has ReadBlocks build one top-level widget per counted block. A
 * block creates its widget through the factory table, sets properties by name through the
 * published tables and recurses for its children. Text is applied line by line, while a binary
 * block is first read whole into a record. A failed block discards its own widget, and Create then
 * discards the finished ones. The writing half produces the same two layouts, so a format change
 * has to be made on both sides.
 */
#include "engine/interface/interfaces_stream.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "engine/core/kernel.h"
#include "engine/interface/button.h"
#include "engine/interface/check_box.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/grid.h"
#include "engine/interface/image_widgets.h"
#include "engine/interface/interface.h"
#include "engine/interface/label.h"
#include "engine/interface/track_bar.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/utils.h"
#include "platform/cp1251.h"
#include "platform/format.h"

namespace {

using TFactory = TGPInterface* (*)(TGPStructure* Parent, int32_t IDClass);

// Gives the widget constructors one common function type, so that a plain table can hold them. The
// result is a raw pointer; while a block is being read, Discard is what frees it on failure.
template <class W>
TGPInterface* Make(TGPStructure* Parent, int32_t IDClass) {
  return new W(Parent, IDClass);
}

// Name is the class name exactly as a definition spells it. A widget class without an entry in the
// table cannot be loaded from either form.
struct TFactoryEntry {
  const char* Name;
  TFactory Create;
};

// In the order the reader tests them.
const TFactoryEntry kFactories[] = {
    {"TGPForm", &Make<TGPForm>},           {"TGPLabel", &Make<TGPLabel>},
    {"TGPButton", &Make<TGPButton>},       {"TGPCheckBox", &Make<TGPCheckBox>},
    {"TGPTrackBar", &Make<TGPTrackBar>},   {"TGPCustomGrid", &Make<TGPCustomGrid>},
    {"TGPEdit", &Make<TGPEdit>},           {"TGPImage", &Make<TGPImage>},
    {"TGPRollImage", &Make<TGPRollImage>}, {"TGPSlideShow", &Make<TGPSlideShow>},
};

const std::string& CreateErrorPattern() {
  static const std::string p = plat::FromUtf8("Ошибка при создании Interfaces %S");
  return p;
}

[[noreturn]] void RaiseCreateError(const std::string& insert) {
  throw EFLInterfacesCreat(plat::Format(CreateErrorPattern(), {insert}));
}

[[noreturn]] void RaiseUnknownClass(const std::string& className) {
  throw EFLInterfacesCreat(plat::Format(plat::FromUtf8("Неизвестный тип %S"), {className}));
}

// Takes a widget built by the reader back out of the tree and frees it (with its children).
void Discard(TGPInterface* W) {
  if (W == nullptr) return;
  // The links are cut before the delete, so that neither the owner nor the kernel keeps a child
  // pointer to freed memory while an error is passed up.
  if (W->OwnerWidget != nullptr) W->OwnerWidget->RemoveChild(W);
  if (W->Parent != nullptr) W->Parent->RemoveChild(W);
  if (TGPKernel* K = W->Kernel) {
    K->RemoveChild(W);
    // The widget's destructor clears these two only while CurrentKernel is this kernel; here they
    // are cleared in either case.
    if (K->ActiveForm == W) K->ActiveForm = nullptr;
    if (K->FocusedControl == W) K->FocusedControl = nullptr;
  }
  delete W;
}

// Real numbers of the definitions: "." or "," as the decimal separator, blanks around allowed.
bool TextToFloat(std::string text, double& out) {
  // Only spaces are trimmed, and a text of nothing but spaces is refused. " 1,5 " becomes "1.5"
  // and gives 1.5.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
  std::replace(text.begin(), text.end(), ',', '.');
  const char* begin = text.data();
  // std::from_chars accepts a leading minus but no plus, so the plus is stepped over here.
  if (*begin == '+') ++begin;
  double v = 0;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), v);
  // The whole text has to be consumed: "1.5x" parses up to the x and is refused, and out keeps its
  // old value.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

}  // namespace

// Built from the factory table on the first call, so a new entry there shows up here without a
// second list to maintain.
const std::vector<std::string>& InterfaceClassNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& f : kFactories) v.emplace_back(f.Name);
    return v;
  }();
  return names;
}

// The match is exact, including case and blanks. An unknown name gives nullptr and the readers
// turn that into an exception. Parent may be the kernel or another widget; the widget constructor
// tells them apart.
TGPInterface* CreateWidgetByClassName(std::string_view ClassName, TGPStructure* Parent,
                                      int32_t IDClass) {
  for (const auto& f : kFactories)
    if (ClassName == f.Name) return f.Create(Parent, IDClass);
  return nullptr;
}

// Looks the handler up first, then the event property, and lets the property's SetMethod check
// that the signatures agree. False means the event was left as it was; only a signature mismatch
// is logged.
bool BindGPEvent(const THandlerRegistry* MainForm, TPublished& Widget, std::string HandlerName,
                 const std::string& PropertyName) {
  if (MainForm == nullptr) return false;
  // Handler names are clipped to 255 bytes before the lookup, so a longer name can only match a
  // handler registered under its first 255 bytes.
  if (HandlerName.size() > 255) HandlerName.resize(255);
  const THandler* handler = MainForm->Find(HandlerName);
  if (handler == nullptr) return false;
  const TPropInfo* prop = Widget.Published().Find(PropertyName);
  if (prop == nullptr || prop->Kind != TPropKind::Method || !prop->SetMethod) return false;
  if (!prop->SetMethod(Widget, handler)) {
    UtilityLog("Handler '" + handler->Name + "' does not fit event '" + prop->Name + "'");
    return false;
  }
  return true;
}

void ApplyTextProperty(TPublished& Widget, const TPropInfo& Property,
                       const std::string& PropertyName, const THandlerRegistry* MainForm,
                       const std::string& Value) {
  switch (Property.Kind) {
    case TPropKind::Integer: {
      const int64_t v = plat::StrToInt(Value);
      // The range is checked before the setter runs, so a number too large for the property's
      // storage size raises an error instead of being cut down silently.
      if (!Property.OrdinalFits(v))
        throw plat::ERangeError(plat::Format("Range check error: %s=%s", {PropertyName, Value}));
      Property.SetOrd(Widget, v);
      break;
    }
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
      // An unknown name stores -1, as the class library's enumeration lookup answers.
      Property.SetOrd(Widget, EnumByName(Property, Value));
      break;
    case TPropKind::Float: {
      double v = 0;
      // Text that is not a number leaves the property at its current value, unlike an integer out
      // of range, which stops the load.
      if (TextToFloat(Value, v)) Property.SetFloat(Widget, v);
      break;
    }
    case TPropKind::String:
      Property.SetString(Widget, Value);
      break;
    case TPropKind::Method:
      // The result is dropped on purpose of the format: a definition naming an unknown handler
      // still loads, with that event unbound.
      BindGPEvent(MainForm, Widget, Value, PropertyName);
      break;
    case TPropKind::Object:
      break;  // class-typed properties (fonts) are not set from text
  }
}

// ---- the reader ----

TBaseInterfacesStream::~TBaseInterfacesStream() = default;

std::unique_ptr<TBaseInterfacesStream> TBaseInterfacesStream::CreateFromText(
    const std::string& FileName, plat::TStream* Archive, const THandlerRegistry* MainForm,
    TGPKernel* Kernel, TLevelStreamHeader& HeaderTemplate, uint32_t Mode) {
  return Create(TForm::Text, FileName, Archive, MainForm, Kernel, HeaderTemplate, Mode);
}

std::unique_ptr<TBaseInterfacesStream> TBaseInterfacesStream::CreateFromBinary(
    const std::string& FileName, plat::TStream* Archive, const THandlerRegistry* MainForm,
    TGPKernel* Kernel, TLevelStreamHeader& HeaderTemplate, uint32_t Mode) {
  return Create(TForm::Binary, FileName, Archive, MainForm, Kernel, HeaderTemplate, Mode);
}

// Shared by both public creators. Returns a reader whose widgets are complete, or throws with none
// of them left behind. On success outside fmCreate, HeaderTemplate receives the header found in
// the stream.
std::unique_ptr<TBaseInterfacesStream> TBaseInterfacesStream::Create(
    TForm Form, const std::string& FileName, plat::TStream* Archive,
    const THandlerRegistry* MainForm, TGPKernel* Kernel, TLevelStreamHeader& HeaderTemplate,
    uint32_t Mode) {
  if (Kernel == nullptr) RaiseCreateError("Kernel=nil");
  std::unique_ptr<TBaseInterfacesStream> r(new TBaseInterfacesStream());
  r->Kernel = Kernel;
  r->MainForm = MainForm;
  r->PassedFileName = FileName;
  // A passed archive is borrowed and read from its current position; a file opened here belongs to
  // the reader and closes with it. ReadBlocks later tells the two cases apart by comparing Stream
  // with OwnedStream.
  if (Archive != nullptr) {
    r->Stream = Archive;
  } else {
    r->OwnedStream = std::make_unique<plat::TFileStream>(FileName, Mode);
    r->Stream = r->OwnedStream.get();
  }
  if (!FileName.empty()) {
    // Either slash ends the folder part: "Data\Menu.dat" has the folder "Data", and a bare file
    // name has an empty one.
    const size_t slash = FileName.find_last_of("\\/");
    const std::string folder =
        slash == std::string::npos ? std::string() : FileName.substr(0, slash);
    r->FileName = JoinPath(folder, ExtractNameOnly(FileName));
  }

  uint8_t raw[TLevelStreamHeader::kSize] = {};
  r->Stream->Read(raw, sizeof raw);
  if (Mode != plat::fmCreate) {
    uint8_t wanted[TLevelStreamHeader::kSize];
    HeaderTemplate.Serialize(wanted);
    // The magic is compared over its own length byte plus one, as stored.
    const size_t n = std::min<size_t>(static_cast<size_t>(raw[0]) + 1, sizeof raw);
    r->Header.Deserialize(raw);
    // The length byte comes from the stream, hence the cap above: a value of 255 must not make the
    // comparison run past the two buffers.
    if (std::memcmp(raw, wanted, n) != 0 || r->Header.Version != kInterfaceStreamVersion)
      throw EFLReadHeder(plat::Format(plat::FromUtf8("Ошибка заголовка файла %s."), {FileName}));
    HeaderTemplate = r->Header;
  } else {
    r->Header = HeaderTemplate;
  }
  r->Version = r->Header.Version;
  // In create mode there are no blocks to read yet, so the reader goes back with an empty widget
  // list.
  if (Mode == plat::fmCreate) return r;

  try {
    r->ReadBlocks(Form);
  } catch (...) {
    // Nothing half-built stays: every top-level widget goes, and its children with it.
    for (auto It = r->Widgets.rbegin(); It != r->Widgets.rend(); ++It) Discard(*It);
    r->Widgets.clear();
    throw;
  }
  return r;
}

void TBaseInterfacesStream::ReadBlocks(TForm Form) {
  try {
    // Class lists named in the header are loaded only for a definition in its own file, and before
    // the blocks. A named list that cannot be found stops the load.
    if (Stream == OwnedStream.get()) {
      const std::string listFile = Header.ListArchiveName();
      if (!listFile.empty()) {
        const std::string path = FindResourceFile(listFile, "");
        if (path.empty())
          RaiseCreateError(
              plat::Format(plat::FromUtf8("нет файла списков классов %s"), {listFile}));
        LoadClassLists(path, nullptr);
      }
    }
    // The count is a binary integer in the text form too. Zero or a negative count reads no
    // blocks.
    const int32_t count = le::ReadInt32(*Stream);
    for (int32_t I = 0; I < count; ++I) {
      TGPInterface* W =
          Form == TForm::Text ? ReadTextBlock(std::string(), Kernel) : ReadBinaryBlock(Kernel);
      // A widget is listed only once its block is complete. A block that fails has discarded its
      // own widget, so the rollback in Create does not meet it again.
      Widgets.push_back(W);
    }
  } catch (const EGPSrteamError&) {
    // Errors of the stream family pass unchanged; this handler has to stand before the general
    // one, which wraps the message and adds the place.
    throw;
  } catch (const plat::Exception& E) {
    // Conversion, range, duplicate-name and short-stream errors: say where it broke.
    const std::string where =
        Form == TForm::Text
            ? plat::Format(plat::FromUtf8("строка %d"), {LineNumber})
            : plat::Format(plat::FromUtf8("блок %d"), {static_cast<int32_t>(Widgets.size()) + 1});
    // In the binary form the place is the number of finished blocks plus one: an error after two
    // complete blocks reports block 3.
    RaiseCreateError(E.Message() + " (" + where + ")");
  }
}

bool TBaseInterfacesStream::AtEnd() { return Stream->Position() >= Stream->Size(); }

std::string TBaseInterfacesStream::NextLine() {
  // Counted before the read, so an error raised while a line is handled names that line. The
  // header and the block count are not lines and are not included.
  ++LineNumber;
  return ReadStreamLine(*Stream);
}

void TBaseInterfacesStream::Fail(const std::string& What) const {
  RaiseCreateError(What + plat::Format(plat::FromUtf8(" (строка %d)"), {LineNumber}));
}

TGPInterface* TBaseInterfacesStream::ReadTextBlock(const std::string& FirstLine,
                                                   TGPStructure* Parent) {
  return ReadTextBlockAt(FirstLine, Parent, 0);
}

// FirstLine is empty for a top-level block, which reads its own opening line. For a nested block
// the parent loop has already consumed the "object " line and hands it over. The depth is checked
// before a widget exists, so this level has nothing to free when it fails.
TGPInterface* TBaseInterfacesStream::ReadTextBlockAt(const std::string& FirstLine,
                                                     TGPStructure* Parent, int Depth) {
  if (Depth > kMaxDepth) Fail(plat::FromUtf8("слишком глубокая вложенность блоков"));
  std::string line = FirstLine;
  if (line.empty()) {
    if (AtEnd()) Fail(plat::FromUtf8("описание кончилось до начала блока"));
    line = NextLine();
  }
  // "object Ok:TGPButton" gives the class "TGPButton". A line without a colon gives an empty class
  // name, which ends as an unknown class.
  const size_t colon = line.find(':');
  const std::string className = colon == std::string::npos ? std::string() : line.substr(colon + 1);
  TGPInterface* W = CreateWidgetByClassName(className, Parent, kInterfaceWidgetClass);
  if (W == nullptr) RaiseUnknownClass(className);
  try {
    for (;;) {
      // The line reader answers empty lines forever at the end: a block never closed is a
      // damaged definition.
      if (AtEnd()) Fail(plat::FromUtf8("блок без строки end"));
      line = NextLine();
      if (line == "end") break;
      if (line.compare(0, 7, "object ") == 0) {
        // The child attaches itself to W through the constructor, so the returned pointer is not
        // needed. The call returns after the child's own "end", and this loop goes on with the
        // parent's next line.
        ReadTextBlockAt(line, W, Depth + 1);
        continue;
      }
      // The first "=" splits the line, so "Caption=a=b" sets Caption to "a=b". Lines without one
      // are skipped.
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = line.substr(0, eq);
      std::string value = line.substr(eq + 1);
      // A leading quote marks a quoted value, and the first and last characters are taken off:
      // 'Ok' becomes Ok. A single quote on its own becomes an empty text.
      if (!value.empty() && value.front() == '\'')
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
      // A property name the class does not publish is ignored and the block goes on.
      if (const TPropInfo* prop = W->Published().Find(name))
        ApplyTextProperty(*W, *prop, name, MainForm, value);
    }
  } catch (...) {
    // Discarding W also frees the children already attached to it. Each enclosing block does the
    // same as the exception passes through.
    Discard(W);
    throw;
  }
  return W;
}

// The record holds the block with all its children before the first widget is created, so building
// does not read the stream.
TGPInterface* TBaseInterfacesStream::ReadBinaryBlock(TGPStructure* Parent) {
  TComponentReader reader(*Stream, MainForm);
  const TComponentRecord record = reader.ReadRecord();
  return BuildRecord(record, Parent, 0);
}

TGPInterface* TBaseInterfacesStream::BuildRecord(const TComponentRecord& Record,
                                                 TGPStructure* Parent, int Depth) {
  if (Depth > kMaxDepth) RaiseCreateError(plat::FromUtf8("слишком глубокая вложенность блоков"));
  TGPInterface* W = CreateWidgetByClassName(Record.ClassName, Parent, kInterfaceWidgetClass);
  if (W == nullptr) RaiseUnknownClass(Record.ClassName);
  try {
    // The name is stored apart from the properties in a record, and is set before them. Classes
    // that publish no string property "Name" skip this.
    if (!Record.Name.empty())
      if (const TPropInfo* name = W->Published().Find("Name");
          name != nullptr && name->Kind == TPropKind::String)
        name->SetString(*W, Record.Name);
    TComponentReader::Apply(Record, *W, MainForm);
    for (const auto& child : Record.Children) BuildRecord(child, W, Depth + 1);
  } catch (...) {
    Discard(W);
    throw;
  }
  return W;
}

// ---- writing ----

namespace {

// The text a property line carries for P of W; false when a line cannot carry it.
bool TextValue(const TPropInfo& P, const TPublished& W, std::string& Out) {
  switch (P.Kind) {
    case TPropKind::Integer:
      Out = plat::IntToStr(P.GetOrd(W));
      return true;
    case TPropKind::Boolean:
      Out = P.GetOrd(W) != 0 ? "True" : "False";
      return true;
    case TPropKind::Enumeration: {
      const int64_t Ord = P.GetOrd(W);
      // An ordinal without a name, such as the -1 stored for an unknown name, gets no line, so the
      // property keeps its constructed value on reading.
      if (Ord < 0 || Ord >= static_cast<int64_t>(P.EnumNames.size())) return false;
      Out = P.EnumNames[static_cast<size_t>(Ord)];
      return true;
    }
    case TPropKind::Float: {
      char Buf[64];
      // 17 significant digits are enough for a double to read back as the same value.
      std::snprintf(Buf, sizeof Buf, "%.17g", P.GetFloat(W));
      Out = Buf;
      return true;
    }
    case TPropKind::String:
      Out = P.GetString(W);
      // The text form is read line by line, so a line break inside a value would split it; such a
      // string is left out.
      if (Out.find_first_of("\r\n") != std::string::npos) return false;
      // A leading quote would be taken for quoting: quote such a text.
      if (!Out.empty() && Out.front() == '\'') Out = "'" + Out + "'";
      return true;
    case TPropKind::Method:
      Out = P.GetMethodName ? P.GetMethodName(W) : std::string();
      // An unbound event has an empty handler name and gets no line.
      return !Out.empty();
    case TPropKind::Object:
      return false;
  }
  return false;
}

// Appends the opening line, the properties, the child blocks and "end", in the shape
// ReadTextBlockAt expects. Properties that TextValue refuses are left out, and children that are
// not widgets are skipped.
void WriteTextBlock(std::string& Out, const TGPInterface& W) {
  // Only the text after the first colon counts, so the name loses any colon of its own.
  std::string Name = W.Name;
  std::replace(Name.begin(), Name.end(), ':', '_');
  Out += "object " + Name + ":" + std::string(W.ClassName()) + "\r\n";
  for (const TPropInfo* P : W.Published().Properties()) {
    std::string Value;
    if (TextValue(*P, W, Value)) Out += P->Name + "=" + Value + "\r\n";
  }
  for (TGPStructure* C : W.GetChildren())
    if (auto* Child = dynamic_cast<TGPInterface*>(C)) WriteTextBlock(Out, *Child);
  Out += "end\r\n";
}

// The component goes into a memory stream first, because its last byte has to be dropped before
// anything reaches the real stream.
void WriteBinaryBlock(plat::TStream& Stream, const TGPInterface& W) {
  plat::TMemoryStream One;
  WriteComponent(One, W, W.Name);
  // The component ends with its empty child list: the children go in its place.
  Stream.WriteBuffer(One.Memory(), One.Size() - 1);
  for (TGPStructure* C : W.GetChildren())
    if (auto* Child = dynamic_cast<TGPInterface*>(C)) WriteBinaryBlock(Stream, *Child);
  // Closes the child list in place of the byte cut off above, so a widget without children comes
  // out just as WriteComponent wrote it.
  le::WriteByte(Stream, 0);
}

}  // namespace

// Header is a copy, so stamping the version does not touch the caller's. The version is forced
// because the reader refuses any other.
void WriteInterfaceDefinition(plat::TStream& Stream, const std::vector<TGPInterface*>& Widgets,
                              TBaseInterfacesStream::TForm Form, TLevelStreamHeader Header) {
  Header.Version = kInterfaceStreamVersion;
  uint8_t Raw[TLevelStreamHeader::kSize];
  Header.Serialize(Raw);
  Stream.WriteBuffer(Raw, sizeof Raw);
  le::WriteInt32(Stream, static_cast<int32_t>(Widgets.size()));
  if (Form == TBaseInterfacesStream::TForm::Text) {
    std::string Out;
    for (const TGPInterface* W : Widgets) WriteTextBlock(Out, *W);
    // The text blocks are collected in memory and written in one piece, right after the binary
    // header and count.
    le::WriteBytes(Stream, Out);
  } else {
    for (const TGPInterface* W : Widgets) WriteBinaryBlock(Stream, *W);
  }
}

// False means only that the archive has no such entry. A damaged definition throws instead, and
// Panels is then left untouched.
bool LoadInterfaceDefinition(TGPResource& MainArchive, const THandlerRegistry* MainForm,
                             TGPKernel* Kernel, std::vector<TGPInterface*>* Panels) {
  if (!MainArchive.Locate("Forms", "GPInterface")) return false;
  TLevelStreamHeader header;
  header.Version = kInterfaceStreamVersion;
  // Locate has placed the archive at the entry, and the reader continues from there. As the
  // archive is borrowed, a class list named in the header is not loaded on this path.
  auto reader = TBaseInterfacesStream::CreateFromText(std::string(), &MainArchive, MainForm, Kernel,
                                                      header, plat::fmOpenReadWrite);
  // Only the top-level pointers are copied. The widgets stay in the kernel's tree after the reader
  // is gone, because it holds plain pointers and frees widgets only when loading fails.
  if (Panels != nullptr) *Panels = reader->Widgets;
  return true;
}
