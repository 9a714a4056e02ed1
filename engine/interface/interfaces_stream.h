// Interface definitions: the menu panels and their widgets as stored in the main archive at
// "Forms"/"GPInterface" (or in a file), and the reader that builds them.
//
// Both forms start with the 136-byte TLevelStreamHeader (magic 03 "ZNL", version 1; offset 72
// may name a class-list archive file) and an int32 count of top-level blocks.
//   Text form: each block is lines ended by CR LF: "object Name:TClass" (only the text after
//   the first colon counts), property lines "Name=Value" (a value that starts with a single
//   quote loses its first and last characters), nested "object " blocks, and "end". Lines are
//   not trimmed; lines that are none of these are skipped.
//   Binary form: each block is one component of the binary component form
//   (engine/resources/component_stream.h) whose children are the nested widgets.
// Widgets are created by their class name (the ten window-widget classes below) with the
// kernel or the enclosing widget as parent and IDClass 200; properties are set by name
// through the widgets' published tables; event properties are bound by name to the main
// form's handlers (a THandlerRegistry), and a handler whose signature differs from the
// event's is refused.
//
// A definition that cannot be read raises a stream exception (EFLReadHeder for the header,
// EFLInterfacesCreat for everything else, with the line or block where it broke) and takes
// back every widget it had created: nothing half-built stays with the kernel.
//
// Owns: the file stream it opened (an archive is borrowed). The widgets belong to their
// parents; Widgets only lists the top-level ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/resources/component_stream.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/published.h"
#include "engine/resources/stream_errors.h"
#include "platform/stream.h"

class TGPInterface;
class TGPKernel;
class TGPStructure;

// IDClass of every widget built from a definition.
constexpr int32_t kInterfaceWidgetClass = 200;

// The class names a block may name, in the order they are tested.
const std::vector<std::string>& InterfaceClassNames();
// A new widget of the class named exactly ClassName (case matters), or nullptr for a name
// that is not one of InterfaceClassNames().
TGPInterface* CreateWidgetByClassName(std::string_view ClassName, TGPStructure* Parent,
                                      int32_t IDClass);

// Sets one property from its text (the conversion follows the property's kind): integers
// through StrToInt (EConvertError when not a number, ERangeError when out of the property's
// range), enumerations and booleans by value name (an unknown name leaves the property as it
// was and is logged), reals with "." or "," as decimal separator (a bad one leaves it as it
// was), strings as given, events bound by name (BindGPEvent); object properties are skipped.
void ApplyTextProperty(TPublished& Widget, const TPropInfo& Property,
                       const std::string& PropertyName, const THandlerRegistry* MainForm,
                       const std::string& Value);

// Binds the event PropertyName of Widget to the handler HandlerName of the main form (names
// longer than 255 characters are cut to 255). True when bound. An unknown handler or event
// leaves the event as it was; a handler of another signature is refused and logged.
bool BindGPEvent(const THandlerRegistry* MainForm, TPublished& Widget, std::string HandlerName,
                 const std::string& PropertyName);

class TBaseInterfacesStream {
 public:
  enum class TForm : uint8_t { Text, Binary };

  // Reads a definition from Archive at its current position or, with Archive nil, from the
  // file FileName opened in Mode. HeaderTemplate receives the file's header (mode 65535: the
  // template becomes the header and nothing is read). A nil Kernel raises EFLInterfacesCreat.
  static std::unique_ptr<TBaseInterfacesStream> CreateFromText(
      const std::string& FileName, plat::TStream* Archive, const THandlerRegistry* MainForm,
      TGPKernel* Kernel, TLevelStreamHeader& HeaderTemplate, uint32_t Mode);
  static std::unique_ptr<TBaseInterfacesStream> CreateFromBinary(
      const std::string& FileName, plat::TStream* Archive, const THandlerRegistry* MainForm,
      TGPKernel* Kernel, TLevelStreamHeader& HeaderTemplate, uint32_t Mode);

  ~TBaseInterfacesStream();
  TBaseInterfacesStream(const TBaseInterfacesStream&) = delete;
  TBaseInterfacesStream& operator=(const TBaseInterfacesStream&) = delete;

  // One text block; an empty FirstLine reads the first line from the stream. On an error
  // the widget of this block (and its children) is taken back before the exception leaves.
  TGPInterface* ReadTextBlock(const std::string& FirstLine, TGPStructure* Parent);
  // One binary block (a component and its children), taken back the same way on an error.
  TGPInterface* ReadBinaryBlock(TGPStructure* Parent);

  // Fields, in the order of the engine's data model.
  plat::TStream* Stream = nullptr;
  std::string FileName;                // without extension (folder kept), or empty
  std::vector<TGPInterface*> Widgets;  // the top-level widgets created
  int32_t Version = 0;
  TGPKernel* Kernel = nullptr;
  const THandlerRegistry* MainForm = nullptr;
  TLevelStreamHeader Header;

  // Deepest nesting of blocks a definition may have.
  static constexpr int kMaxDepth = 32;

 private:
  TBaseInterfacesStream() = default;
  static std::unique_ptr<TBaseInterfacesStream> Create(TForm Form, const std::string& FileName,
                                                       plat::TStream* Archive,
                                                       const THandlerRegistry* MainForm,
                                                       TGPKernel* Kernel,
                                                       TLevelStreamHeader& HeaderTemplate,
                                                       uint32_t Mode);
  void ReadBlocks(TForm Form);
  TGPInterface* ReadTextBlockAt(const std::string& FirstLine, TGPStructure* Parent, int Depth);
  TGPInterface* BuildRecord(const TComponentRecord& Record, TGPStructure* Parent, int Depth);
  std::string NextLine();
  bool AtEnd();
  [[noreturn]] void Fail(const std::string& What) const;

  std::unique_ptr<plat::TStream> OwnedStream;
  std::string PassedFileName;
  int32_t LineNumber = 0;
};

// Writes Widgets (each with its named child widgets) as a definition of the given form that
// the readers build back: the header (version 1 is forced), the block count, the blocks with
// every published property. The text form leaves out what a line cannot carry (strings with
// line breaks, enumeration ordinals without a name, object properties); unbound events are
// left out of both.
void WriteInterfaceDefinition(plat::TStream& Stream, const std::vector<TGPInterface*>& Widgets,
                              TBaseInterfacesStream::TForm Form,
                              TLevelStreamHeader Header = TLevelStreamHeader());

// The program's call: builds the panels of "Forms"/"GPInterface" of the main archive (text
// form) and returns the top-level widgets. False (nothing built) when the entry is missing.
class TGPResource;
bool LoadInterfaceDefinition(TGPResource& MainArchive, const THandlerRegistry* MainForm,
                             TGPKernel* Kernel, std::vector<TGPInterface*>* Panels = nullptr);
