// The kernel's seam to the parts of the program built on the media layer and the widget set:
// the display it draws on, the picture and sound registries, the music player, the mouse
// sprite's hover state, the window widgets and the archives and level stream it frees. The
// kernel owns these things but only reaches them through this interface, so the engine core
// builds and runs (headless, in tests) without them. Every operation has a neutral default;
// the program installs one implementation that knows the real classes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rect.h"

class TGPKernel;
class TGPStructure;
class TDirectDrawSurface;
class TGPMidi;
class TGPResource;
class TLevelStream;
class TWaveCollectionItem;

// Notification of the music player: Interrupted is 0 when a track ended by itself.
using TMusicNotify = std::function<void(TGPMidi* Sender, uint8_t Interrupted)>;

class TGPKernelServices {
 public:
  virtual ~TGPKernelServices() = default;

  // Display.
  virtual bool RestoreSurfaces() { return true; }
  virtual void Flip() {}
  virtual int32_t ViewWidth() { return 800; }
  virtual int32_t ViewHeight() { return 600; }
  virtual TDirectDrawSurface* BackSurface() { return nullptr; }
  // Moves the system cursor to a screen point.
  virtual void SetCursorPos(int32_t /*X*/, int32_t /*Y*/) {}

  // Registries: panel, effects and forms pictures on the display, sounds on the sound device;
  // they fill and clear the kernel's registry fields.
  virtual void CreateRegistries(TGPKernel& /*K*/) {}
  // Frees and recreates the panel and effects registries (level change).
  virtual void RecreateLevelRegistries(TGPKernel& /*K*/) {}
  virtual void FreeRegistries(TGPKernel& /*K*/) {}
  // Clears the class-description and slide caches.
  virtual void ClearClassCaches() {}
  virtual void FreeArchive(TGPResource* /*A*/) {}
  virtual void FreeLevelStream(TLevelStream* /*S*/) {}

  // Music player.
  virtual TGPMidi* CreateMusic(TMusicNotify /*OnNotify*/) { return nullptr; }
  virtual void FreeMusic(TGPMidi* /*M*/) {}
  virtual void StopMusic(TGPMidi* /*M*/) {}
  virtual int32_t MidiOutputDevices() { return 0; }
  virtual void InitVolume(TGPMidi* /*M*/) {}
  virtual void ProcessMusicQueue(TGPMidi* /*M*/) {}
  virtual bool PlayMusic(TGPMidi* /*M*/, const std::string& /*Path*/, bool /*Loop*/,
                         bool /*Resume*/) {
    return false;
  }
  virtual void SetMusicRepeat(TGPMidi* /*M*/, bool /*B*/) {}
  virtual void SetMusicAutoPlay(TGPMidi* /*M*/, bool /*B*/) {}

  // Positional sounds of the command queue.
  virtual TWaveCollectionItem* FindWave(TGPKernel& /*K*/, int32_t /*IDClass*/,
                                        int32_t /*Index*/) {
    return nullptr;
  }
  // The sound chosen by the current slide of SoundSource.
  virtual TWaveCollectionItem* FindObjectWave(TGPKernel& /*K*/, int32_t /*IDClass*/,
                                              TGPStructure* /*SoundSource*/) {
    return nullptr;
  }
  virtual void SetLooped(TWaveCollectionItem* /*W*/, bool /*Loop*/) {}
  // Sets looping, rewinds a looping sound that is not playing, places it at (X, Y, 0) and
  // plays it.
  virtual void PlayWave(TWaveCollectionItem* /*W*/, bool /*Loop*/, int32_t /*X*/,
                        int32_t /*Y*/) {}
  // Stops a sound (the looping sound an emitter started).
  virtual void StopWave(TWaveCollectionItem* /*W*/) {}
  virtual bool Use3D() { return false; }
  virtual void SetUse3D(bool /*B*/) {}

  // Mouse sprite.
  virtual TGPStructure* HoveredWidget(TGPStructure* /*Mouse*/) { return nullptr; }
  virtual void SetHoveredWidget(TGPStructure* /*Mouse*/, TGPStructure* /*W*/) {}
  virtual void DropPendingClick(TGPStructure* /*Mouse*/) {}
  virtual void SetHoverEnabled(TGPStructure* /*Mouse*/, bool /*B*/) {}

  // Widgets.
  virtual bool IsFormOrDescendant(TGPStructure* /*S*/) { return false; }
  virtual bool IsWidget(TGPStructure* /*S*/) { return false; }
  // Left and top of a widget.
  virtual TPoint WidgetPosition(TGPStructure* /*W*/) { return {}; }
  virtual int32_t WidgetDepth(TGPStructure* /*W*/) { return 0; }
  virtual int32_t WidgetCursor(TGPStructure* /*W*/) { return 0; }
  virtual std::string FormMusicFile(TGPStructure* /*Form*/) { return {}; }
  // Focusable controls and the text edit.
  virtual bool IsControl(TGPStructure* /*S*/) { return false; }
  // Runs the control's own key handler; false when it has none.
  virtual bool ControlKeyDown(TGPStructure* /*C*/, uint16_t& /*Key*/) { return false; }
  // The text of an edit, or nullptr for anything else.
  virtual std::string* EditText(TGPStructure* /*C*/) { return nullptr; }
  virtual void EndEditing(TGPStructure* /*C*/) {}
};
