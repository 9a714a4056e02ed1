// Compiled event scripts of game objects. A class that processes events names a "_CPC" file
// of 32-bit word code in sections, one per event (VAR, ONCREATE, ..., ONCOLLISION, ONBIRTH).
// TGPCode is one object's script: its variables (SELF, KERNEL, MYNATION, MAP, then the
// declared ones) and its sections (TGPCodeLine), loaded from the class archive's "Code_Unit"
// group or from a loose file. The interpreter runs one section at a time: it declares
// variables, binds and creates phantoms and objects, sets their parameters, splits an object
// into splinters and queues positional sounds on the kernel's command queue.
//
// Variables keep structures as handles, so a phantom or object that went back to its pool
// (and maybe out again for someone else) since it was bound reads as nil. The script's own
// object is always its owner's current self.
//
// InstallScripts() hooks the scripts into TGPObject (loading with the class, running the
// event sections); the program calls it at start-up.
//
// Owns: TGPCode owns its variables and sections; nothing else. Units: code words are int32.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/structure.h"
#include "platform/exception.h"

class TGPKernel;
class TGPObject;

// The class library's silent exception; raised for a repeated variable name.
ZV_DECLARE_EXCEPTION(EAbort, plat::Exception);
// Broken word code met while loading or running (a string that cannot be, a file cut short).
ZV_DECLARE_EXCEPTION(EScriptError, plat::Exception);
// A run that went past the limits below: sections nested too deep, too many steps.
ZV_DECLARE_EXCEPTION(EScriptLimit, EScriptError);

// Vocabulary of the compiled form.
namespace ScriptWord {
constexpr int32_t Declare = 1111;
constexpr int32_t Phantom = 6;
constexpr int32_t Object = 7;
// Second words after Phantom.
constexpr int32_t PhantomBind = 1;
constexpr int32_t PhantomParam = 2;
constexpr int32_t PhantomAttach = 3;
// Second words after Object.
constexpr int32_t ObjectBind = 1;
constexpr int32_t ObjectParam = 2;
constexpr int32_t Split = 3;
constexpr int32_t Sound = 5;
// First word of a literal operand.
constexpr int32_t Literal = -1;
// The longest inline string.
constexpr int32_t MaxString = 256;
}  // namespace ScriptWord

// Type numbers 1..7 ("INTEGER", "REAL", "STRING", "BOOLEAN", "CHAR", "TGPPHANTOM",
// "TGPOBJECT"), 0 for the built-in object variables.
enum : int32_t {
  vtBuiltIn = 0,
  vtInteger = 1,
  vtReal = 2,
  vtString = 3,
  vtBoolean = 4,
  vtChar = 5,
  vtPhantom = 6,
  vtObject = 7,
};

constexpr int32_t ScriptSectionCount = 13;
// Name of section 1..13 ("VAR" .. "ONMODIFICATION"); empty for any other number.
std::string_view SectionName(int32_t Section);
// Number of a type name compared in upper case, or -1.
int32_t TypeOfName(std::string_view Text);

// A structure a variable refers to: the pointer and the handle it had when it was bound.
struct TScriptRef {
  TGPStructure* Ptr = nullptr;
  TGPHandle Handle = 0;

  static TScriptRef Of(TGPStructure* S) { return S != nullptr ? TScriptRef{S, S->Handle()} : TScriptRef{}; }
  // The structure while it is the same live one, else nullptr.
  TGPStructure* Live() const;
};

class TVariable {
 public:
  TVariable(std::string AName, int32_t AVarType);

  std::string Name;
  // The property name last used to read this variable as an operand.
  std::string PropName;
  int32_t VarType = 0;
  // Class that phantom and object instructions create.
  int32_t IDClass = 0;
  // The bound structure (INTEGER, REAL and BOOLEAN variables hold a value instead, which no
  // instruction ever stores: they read 0).
  TScriptRef Data;
  // Owner given to created phantoms and objects.
  TScriptRef Owner;
  // 4 for INTEGER, 8 for REAL, 1 for BOOLEAN, else 0.
  int32_t Size = 0;
};

class TVariableList {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Checked access: "List index out of bounds (%d)".
  TVariable& operator[](int32_t Index) const;
  int32_t IndexOf(std::string_view Name) const;  // exact comparison; -1 when missing
  // Takes V; EAbort "Repeated name" when a variable of that exact name is listed.
  TVariable& AddVariable(std::unique_ptr<TVariable> V);
  void Clear() { Items.clear(); }

 private:
  std::vector<std::unique_ptr<TVariable>> Items;
};

// The code of one section.
class TGPCodeLine {
 public:
  TGPCodeLine(TVariableList* AVariables, int32_t ACapacity);
  int32_t Capacity() const { return static_cast<int32_t>(Words.size()); }

  // Read cursor of the last run (each run reads with its own cursor, so a section that runs
  // again from inside itself does not disturb the outer run).
  int32_t Position = 0;
  TVariableList* Variables = nullptr;  // the script's, not owned
  std::vector<int32_t> Words;
  int32_t Size = 0;
};

class TGPCode {
 public:
  // Owner: the object (SELF); Kernel: KERNEL, MYNATION and MAP. Either may be nullptr.
  TGPCode(TGPStructure* AOwner, TGPKernel* AKernel);
  TGPCode(const TGPCode&) = delete;
  TGPCode& operator=(const TGPCode&) = delete;

  // Replaces every section with those of a "_CPC" file: the class archive's "Code_Unit"
  // entry named by FileName's bare name when the kernel has a class archive (missing: the
  // script stays empty), else the file itself (plat::EFOpenError when it cannot be opened).
  // A wrong signature raises "TGPCode.LoadFromFile (Signature - Erroe)"; a file shorter than
  // its counts raises EScriptError; either leaves the script empty. Sections numbered
  // outside 1..13 are dropped; a section given twice keeps the later one.
  void LoadFromFile(TGPKernel* AKernel, const std::string& FileName);
  // The same from bytes already read (the archive and the loose file end here).
  void LoadFromBytes(std::string_view Bytes);
  // Once per script: run "VAR", then "ONCREATE".
  void RunStartup();
  TGPCodeLine* GetLine(std::string_view SectionText) const;
  TGPCodeLine* GetSection(int32_t Section) const { return GetLine(SectionName(Section)); }
  TVariable& AddVariable(std::unique_ptr<TVariable> V) { return Variables.AddVariable(std::move(V)); }
  // Interprets one section; nothing for nullptr. Errors of the word code raise.
  void ExecuteCodeLine(TGPCodeLine* Line);
  // The value of Variable read as an operand with property PropName.
  int32_t GetValue(TVariable& Variable, std::string_view PropName);
  // The live structure behind a reference; the script's own object counts as live while
  // its owner is.
  TGPStructure* Resolve(const TScriptRef& Ref) const;

  TVariableList Variables;
  std::vector<std::pair<std::string, std::unique_ptr<TGPCodeLine>>> Sections;
  TGPStructure* Owner = nullptr;
  bool Started = false;

 private:
  // The owner as it is while this script runs: taken when a run starts from outside, so an
  // owner released to its pool during the run reads as nil from then on.
  TScriptRef SelfRef;
  int32_t Running = 0;
};

// The object's table of event code by section number (entries 1..13; 14 is never filled).
struct TEventCodeTable {
  bool Bound = false;
  std::array<TGPCodeLine*, 15> Entries{};
};

// Fills entries 1..13 from the script's sections (nil without a script), only the first time.
void BindEventTable(TEventCodeTable& Table, const TGPCode* Script);
// Runs a section of a script.
void RunCodeLine(TGPCode* Script, TGPCodeLine* Line);

// The kernel every script creates with and queues sounds on: set by the first bind or sound
// of any script to its object's kernel. A kernel freed since is forgotten, and the next
// instruction takes the kernel of its own object.
TGPKernel* ScriptKernel();
void ResetScriptKernel();

// Limits that keep broken or hostile code from hanging the tick.
namespace ScriptLimits {
// Sections running inside one another (a splinter's birth script splitting again, ...).
constexpr int32_t MaxDepth = 8;
// Instructions of one run, with every section it sets off.
constexpr int32_t MaxSteps = 4096;
// Splinters one split instruction may ask for.
constexpr int32_t MaxSplinters = 64;
}  // namespace ScriptLimits

// An object's script with its event table (what TGPObject::Script holds).
struct TObjectScript {
  TObjectScript(TGPStructure* Owner, TGPKernel* Kernel) : Code(Owner, Kernel) {}
  TGPCode Code;
  TEventCodeTable Events;
  // Sections stopped by an error: they are not run again, so a broken script logs once.
  std::array<bool, 15> Stopped{};
};

// The script an object carries, or nullptr.
TObjectScript* ScriptOf(const TGPObject* Obj);

// Hooks the scripts into TGPObject: loading with the class (ResourceDir + MDName, or the
// class archive) and the event entry points. Errors of a script are logged through the
// object's kernel ("TGPCode") and end that run; broken code also stops that section of that
// object for good. A script that does not load leaves the object without one.
void InstallScripts();
void UninstallScripts();
