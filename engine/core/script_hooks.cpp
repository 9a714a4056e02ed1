// The scripts in the game objects: loading with the class and the event entry points.
#include "engine/core/kernel.h"
#include "engine/core/object.h"
#include "engine/core/script.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/general_object.h"
#include "engine/resources/utils.h"
#include "platform/files.h"

namespace {

constexpr int32_t InvisibleEntry = 14;

void LogScript(TGPObject* Obj, const std::string& What) {
  std::string Msg = "Script";
  if (Obj->ClassDescription != nullptr) Msg += " \"" + Obj->ClassDescription->MDName + "\"";
  Msg += " of class " + std::to_string(Obj->IDClass) + ": " + What;
  if (Obj->Kernel != nullptr)
    Obj->Kernel->EventLog("TGPCode", Msg);
  else
    UtilityLog(Msg);
}

std::string Describe(const plat::Exception& E) { return std::string(E.ClassName()) + " " + E.Message(); }

void LoadObjectScript(TGPObject* Obj) {
  const TGPGeneralObject* D = Obj->ClassDescription;
  if (D == nullptr || D->MDName.empty()) return;
  const bool FromArchive = Obj->Kernel != nullptr && Obj->Kernel->ClassArchive != nullptr;
  // A loose script comes from the resource folder only.
  if (!FromArchive && !plat::IsPlainFileName(D->MDName)) {
    LogScript(Obj, "not a plain file name; the object has no script");
    return;
  }
  auto Holder = std::static_pointer_cast<TObjectScript>(Obj->Script);
  if (!Holder) Holder = std::make_shared<TObjectScript>(Obj, Obj->Kernel);
  try {
    Holder->Code.LoadFromFile(Obj->Kernel, ResourceDirs().ResourceDir + D->MDName);
  } catch (const plat::Exception& E) {
    // The object plays on without events rather than failing its construction.
    Obj->Script.reset();
    LogScript(Obj, "not loaded: " + Describe(E));
    return;
  }
  Obj->Script = Holder;
  // Sections were replaced: the table is bound to the new ones.
  Holder->Events = {};
  Holder->Stopped = {};
  try {
    Holder->Code.RunStartup();
  } catch (const plat::Exception& E) {
    LogScript(Obj, "start-up stopped: " + Describe(E));
  }
  BindEventTable(Holder->Events, &Holder->Code);
}

void RunObjectSection(TGPObject* Obj, TScriptSection Section) {
  if (Obj == nullptr || !Obj->Script) return;
  const auto Index = static_cast<int32_t>(Section);
  if (Index < 1 || Index > InvisibleEntry) return;
  // Keeps the script alive should its object be freed by something the section does.
  const std::shared_ptr<TObjectScript> Keep = std::static_pointer_cast<TObjectScript>(Obj->Script);
  const auto I = static_cast<size_t>(Index);
  TGPCodeLine* Line = Keep->Events.Entries[I];
  if (Line == nullptr || Keep->Stopped[I]) return;
  try {
    RunCodeLine(&Keep->Code, Line);
  } catch (const EScriptLimit& E) {
    LogScript(Obj, std::string(SectionName(Index)) + " cut off: " + Describe(E));
  } catch (const plat::Exception& E) {
    // Broken code (a bad word, a bad variable number, a repeated declaration) would fail the
    // same way every time: this section of this object does not run again. An error of the
    // world it acts on (a position out of range) may not recur, so the section stays.
    const bool BrokenCode = dynamic_cast<const EScriptError*>(&E) != nullptr ||
                            dynamic_cast<const plat::EListError*>(&E) != nullptr ||
                            dynamic_cast<const EAbort*>(&E) != nullptr;
    if (BrokenCode) Keep->Stopped[I] = true;
    LogScript(Obj, std::string(SectionName(Index)) + (BrokenCode ? " stopped: " : " failed: ") + Describe(E));
  }
}

}  // namespace

TObjectScript* ScriptOf(const TGPObject* Obj) {
  return Obj != nullptr ? static_cast<TObjectScript*>(Obj->Script.get()) : nullptr;
}

void InstallScripts() {
  TGPObject::LoadScript = &LoadObjectScript;
  TGPObject::RunScriptSection = &RunObjectSection;
}

void UninstallScripts() {
  TGPObject::LoadScript = nullptr;
  TGPObject::RunScriptSection = nullptr;
}

namespace {
// Installed as soon as this unit is linked; the program also calls InstallScripts.
const bool ScriptsInstalled = (InstallScripts(), true);
}  // namespace
