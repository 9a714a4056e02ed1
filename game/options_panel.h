// The options panel "OptionPanel": sound effects and music on and off with their volumes,
// mouse or joystick control, and the keys of the six movement and action inputs (up, down,
// left, right, launch, charge), edited in place in the grid "CG_KeyAssigns". Switches and
// volumes take effect at once on the live objects (through TConfigDevices); key edits live in
// the grid until the panel hides, when the six first keys go into the keyboard's table.
//
// The grid shows each key by its name in the run's language: the main archive's "Strings"
// entry "KeyNames_<language>" holds lines "Left=Влево" that rename the engine's key names
// (KeyToText); a key without such a line shows its engine name. Reading a cell back undoes
// the renaming, so the stored codes never depend on the language.
//
// Owns nothing: the widgets belong to the kernel, the devices and the configuration state to
// the main form. Units: effects volume in hundredths of a decibel (-2000..0 on the slider),
// music volume 0..65534.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/resources/published.h"
#include "game/config_store.h"
#include "platform/input.h"

class TGPKernel;
class TGPStructure;
class TGPResource;
class TGPCustomGrid;

// Key codes the player cannot give to an input: mouse buttons, editing and lock keys, the
// navigation block, the system keys, the keypad digits and the punctuation keys. Backspace,
// Enter and Esc edit instead.
bool KeyRefusedForAssignment(int32_t Code);

// Key names in one language (see above).
class TKeyNames {
 public:
  // Reads "KeyNames_<Language>"; none (engine names) when the archive lacks it.
  void Load(TGPResource* Archive, const std::string& Language);
  // The name shown for Code; empty for a key without a name.
  std::string Name(int32_t Code) const;
  // The code of a shown name; -1 when it names no key.
  int32_t Code(const std::string& Name) const;

 private:
  std::map<std::string, std::string> Local_;   // engine name -> shown name
  std::map<std::string, std::string> Engine_;  // shown name -> engine name
};

class TOptionsPanel {
 public:
  static constexpr int32_t kKeyRows = 6;  // input states 0-5
  static constexpr int32_t kMinSliderVolume = -2000;
  static constexpr uint16_t kKeyTaken = 266;  // tells the kernel the key was used

  struct THost {
    std::function<void(const std::string& Tag, const std::string& Text)> Log;
    TConfigDevices* Devices = nullptr;  // nil: the switches change nothing
    TConfigState* Config = nullptr;     // the form's flags (unusable devices, mouse control)
    TGPResource* MainArchive = nullptr;
    std::string Language = "409";
    // The menus' helpers: the cancel button's closing, the generic panel keys, the cursor.
    std::function<void(TGPStructure* Sender)> Cancel;
    std::function<void(TGPStructure* Sender, const plat::TDXInputStates& Keys)> PanelKeys;
    std::function<void(TGPStructure* Panel, const std::string& Name)> CursorToWidget;
  };

  TOptionsPanel(TGPKernel& Kernel, THost Host);

  // Registers the panel's handlers by their published names.
  void Register(THandlerRegistry& Handlers);

  // --- handlers (published names On_Link_...)
  void Show(TGPStructure* Sender);
  void GridClick(TGPStructure* Sender);
  void GridExit(TGPStructure* Sender);
  void SetKey(TGPStructure* Sender, uint16_t& Key);
  void Ok(TGPStructure* Sender);
  void Hide(TGPStructure* Sender);
  void Reset(TGPStructure* Sender);
  void SwitchBox(TGPStructure* Sender);
  void EffectsVolume(TGPStructure* Sender);
  void MusicVolume(TGPStructure* Sender);
  void KeyOk(TGPStructure* Sender, const plat::TDXInputStates& Keys);

  const TKeyNames& KeyNames() const { return Names_; }

 private:
  TGPStructure* Panel() const;
  TGPCustomGrid* Grid() const;
  // Closes the grid's editor without storing anything and hides it.
  void DropEditor(TGPCustomGrid& Grid);
  bool EditorOpen(const TGPCustomGrid& Grid) const;
  void EnableOk(bool Enabled);
  void ShowKeys(TGPCustomGrid& Grid);
  void Log(const std::string& Tag, const std::string& Text) const;

  TGPKernel& K_;
  THost Host_;
  TKeyNames Names_;
};
