// The command executor: runs one record of the command queue at the end of a tick.
#include "engine/core/kernel.h"
#include "engine/core/object.h"
#include "platform/format.h"

namespace {

// A handle word of a record: Released is set when it named a structure that is gone.
TGPStructure* Resolve(uint32_t Word, bool& Released) {
  if (Word == 0) return nullptr;
  TGPStructure* S = ResolveHandle(Word);
  if (S == nullptr) Released = true;
  return S;
}

// A processing delay above this switches 3D sound, then sound effects off.
constexpr uint32_t SoundDelayLimitMs = 130;

}  // namespace

void TGP_CMD0::ExecuteCommand(uint32_t* Record) {
  const uint32_t Kind = Record[0] & 0xFFFF;
  Record[0] = (TExecuteLine::StatusExecuted << 16) | Kind;
  TGPKernel* K = Kernel;
  if (K == nullptr) return;
  // A record queued before a level change can name objects the change released: such a
  // record is not acted on.
  bool Released = false;
  switch (Kind) {
    case TExecuteLine::cmdFinishNations:
      K->FinishNations();
      break;
    case TExecuteLine::cmdNextLevel:
      K->NextLevel(K);
      break;
    case TExecuteLine::cmdShowModal:
    case TExecuteLine::cmdShow: {
      TGPStructure* Form = Resolve(Record[1], Released);
      TGPStructure* FormOwner = Resolve(Record[2], Released);
      if (Form == nullptr) break;
      const auto Cond = static_cast<int32_t>(Record[3]);
      const std::string Midi = K->Services().FormMusicFile(Form);
      if (Kind == TExecuteLine::cmdShowModal) {
        Form->ShowModal(FormOwner, Cond);
        if (!Midi.empty() && K->PlayMusic(Midi, true, false)) K->PollMusic();
      } else {
        Form->Show(FormOwner, Cond);
        if (!Midi.empty()) {
          K->PlayMusic(Midi, true, false);
          K->PollMusic();
        }
      }
      break;
    }
    case TExecuteLine::cmdHide:
      if (TGPStructure* Form = Resolve(Record[1], Released)) Form->Hide();
      break;
    case TExecuteLine::cmdSound:
      PlayPositionalSound(Record);
      break;
    default:
      break;
  }
}

void TGP_CMD0::PlayPositionalSound(const uint32_t* Record) {
  TGPKernel* K = Kernel;
  if (!K->SoundState.SoundAvailable || !K->SoundState.SoundEnabled || K->SoundRegistry == nullptr)
    return;
  TGPKernelServices& S = K->Services();
  const auto Loop = static_cast<uint8_t>(LowHalf(Record[4]) & 0xFF);
  const auto Restart = static_cast<uint8_t>(HighHalf(Record[4]) & 0xFF);
  bool Released = false;
  TGPStructure* Emitter = Resolve(Record[2], Released);
  // An emitter released since the record was queued is not touched: a looping sound of it is
  // dropped, a one-shot sound plays with the class the record kept.
  if (Released && Loop != 0) return;
  const int32_t EmitterClass = Emitter != nullptr ? Emitter->IDClass
                               : Released       ? HighHalf(Record[5])
                                                : -1;
  Released = false;
  if (Loop != 0) {
    if (auto* O = dynamic_cast<TGPObject*>(Emitter); O != nullptr && O->Dead) return;
  }
  TWaveCollectionItem* Wave = nullptr;
  if (HighHalf(Record[1]) == -1) {
    Wave = S.FindWave(*K, EmitterClass, LowHalf(Record[1]));
  } else {
    TGPStructure* SoundSource = Resolve(Record[1], Released);
    if (SoundSource == nullptr) return;
    Wave = S.FindObjectWave(*K, EmitterClass, SoundSource);
  }
  if (Wave == nullptr) return;
  if (Loop != 0 && Restart == 0) {
    // Only stops the emitter class's looping sound.
    S.SetLooped(Wave, false);
    return;
  }
  const uint32_t Started = KernelClock();
  S.PlayWave(Wave, Loop != 0, LowHalf(Record[3]), HighHalf(Record[3]));
  if (Loop != 0 && Emitter != nullptr) Emitter->EmitterSound = Wave;
  const uint32_t Delay = KernelClock() - Started;
  if (Delay > SoundDelayLimitMs) {
    if (S.Use3D()) {
      S.SetUse3D(false);
      K->EventLog("TGP_CMD0",
                  plat::Format("3D Sound is disabled. Sound processing delay is %D.", {Delay}));
    } else {
      K->EventLog("TGP_CMD0",
                  plat::Format("Attempt to disable sound. Processing delay is %D.", {Delay}));
      K->SoundState.SoundEnabled = false;
    }
  }
}
