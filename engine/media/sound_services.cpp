/*
 * Forwards the kernel's sound and music requests to the sound registry, the sound device and the
 * MIDI player. Wave lookups go through the registry that the kernel holds, so they give null until
 * CreateRegistries has run with a device, and again after FreeRegistries. Music calls work on a
 * player that CreateMusic returns and the caller later hands to FreeMusic.
 */
#include "engine/media/sound_services.h"

#include "engine/core/kernel.h"
#include "engine/core/sprite.h"
#include "engine/media/music.h"
#include "engine/media/sound.h"
#include "engine/resources/sound_registry.h"

void TSoundKernelServices::CreateRegistries(TGPKernel& K) {
  // An existing registry is kept, so a repeated call neither leaks nor replaces it.
  if (sound_ && !K.SoundRegistry) K.SoundRegistry = new TDXRegisterSound(sound_);
}

void TSoundKernelServices::FreeRegistries(TGPKernel& K) {
  delete K.SoundRegistry;
  // Cleared so that later lookups find no registry and CreateRegistries can make a new one.
  K.SoundRegistry = nullptr;
}

TGPMidi* TSoundKernelServices::CreateMusic(TMusicNotify OnNotify) {
  auto* m = new TGPMidi(nullptr, poster_, output_);
  // The lambda holds its own copy of the callback and narrows the player's 32-bit kind to the byte
  // the callback takes.
  if (OnNotify)
    m->OnNotify = [OnNotify](TGPMidi* sender, int32_t kind) {
      OnNotify(sender, static_cast<uint8_t>(kind));
    };
  return m;
}

void TSoundKernelServices::FreeMusic(TGPMidi* M) { delete M; }
void TSoundKernelServices::StopMusic(TGPMidi* M) { M->Stop(); }
int32_t TSoundKernelServices::MidiOutputDevices() { return TGPMidi::GetDeviceCount(); }
void TSoundKernelServices::InitVolume(TGPMidi* M) { M->InitVolume(); }
void TSoundKernelServices::ProcessMusicQueue(TGPMidi* M) { M->ProcessQueue(); }

bool TSoundKernelServices::PlayMusic(TGPMidi* M, const std::string& Path, bool Loop,
                                     bool /*Resume*/) {
  // Every caller asks for a piece from its start.
  return M->PlayMusic(Path, Loop, 0);
}

void TSoundKernelServices::SetMusicRepeat(TGPMidi* M, bool B) { M->Looped = B; }
void TSoundKernelServices::SetMusicAutoPlay(TGPMidi* M, bool B) { M->AutoPlay = B; }

TWaveCollectionItem* TSoundKernelServices::FindWave(TGPKernel& K, int32_t IDClass, int32_t Index) {
  return K.SoundRegistry ? K.SoundRegistry->GetWave(IDClass, Index, &K) : nullptr;
}

TWaveCollectionItem* TSoundKernelServices::FindObjectWave(TGPKernel& K, int32_t IDClass,
                                                          TGPStructure* SoundSource) {
  // The cast gives null for a null source as well as for a structure that is not a sprite; both
  // mean no wave.
  auto* sprite = dynamic_cast<TGPSprite*>(SoundSource);
  if (!K.SoundRegistry || !sprite) return nullptr;
  return K.SoundRegistry->GetObjectWave(IDClass, sprite->Slide, &K);
}

void TSoundKernelServices::SetLooped(TWaveCollectionItem* W, bool Loop) { W->SetLooped(Loop); }

void TSoundKernelServices::StopWave(TWaveCollectionItem* W) {
  if (W->Buffer->Loaded()) W->Stop();
}

void TSoundKernelServices::PlayWave(TWaveCollectionItem* W, bool Loop, int32_t X, int32_t Y) {
  PlayWaveAt(*W, Loop, X, Y);
}

bool TSoundKernelServices::Use3D() { return sound_ && sound_->Use3D; }

void TSoundKernelServices::SetUse3D(bool B) {
  if (sound_) sound_->SetUse3D(B);
}
