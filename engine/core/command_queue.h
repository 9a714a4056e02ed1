// The command queue (TExecuteLine). Showing or hiding a form, ending or advancing a level and
// positional sounds are not done where they are asked for: they are appended as small records
// of 32-bit words to the kernel's queue and executed at the end of the tick, after the frame
// was drawn. Records queued while the queue executes go to a second buffer and run on the next
// tick.
//
// A record's word 0 holds the kind in its low half and a status in its high half (0 queued,
// 4096 executed). Structures named in a record are stored as 32-bit handles, so a record whose
// object was released or freed before it runs is recognised and skipped. The buffer holds 512
// words; the last two are kept for the finish-nations and next-level records, so a queue filled
// with sounds or form commands can still end the level. A sound record also keeps its
// emitter's class (high half of word 5): a one-shot sound whose emitter went back to its pool
// before the record ran still plays the class's sound, without the emitter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/structure.h"

class TExecuteLine {
 public:
  enum : uint16_t {
    cmdFinishNations = 4,
    cmdNextLevel = 6,
    cmdSound = 8,
    cmdShowModal = 9,
    cmdHide = 10,
    cmdShow = 11,
  };
  // Filter bits: kinds of command that are not queued at all.
  enum : uint16_t {
    fltFinishNations = 0x4,
    fltNextLevel = 0x8,
    fltAllSounds = 0x20,
    fltIndexedSounds = 0x40,
    fltShow = 0x80,
    fltHide = 0x100,
  };
  static constexpr uint32_t StatusExecuted = 4096;
  static constexpr int32_t BufferWords = 512;
  // Words at the end of the buffer that only the finish-nations and next-level records use.
  static constexpr int32_t ReservedWords = 2;

  TExecuteLine() = default;
  TExecuteLine(const TExecuteLine&) = delete;
  TExecuteLine& operator=(const TExecuteLine&) = delete;

  void PutFinishNations();
  void PutNextLevel();
  // X, Y, Extra, Loop and Restart are 16-bit values (a range error outside -32768..32767).
  void PutObjectSound(TGPStructure* SoundSource, TGPStructure* Emitter, int32_t X, int32_t Y,
                      int32_t Extra, int32_t Loop, int32_t Restart);
  void PutSound(int32_t Index, TGPStructure* Emitter, int32_t X, int32_t Y, int32_t Extra,
                int32_t Loop, int32_t Restart);
  void PutShowModal(TGPStructure* Form, TGPStructure* FormOwner, int32_t Condition);
  void PutShow(TGPStructure* Form, TGPStructure* FormOwner, int32_t Condition);
  void PutHide(TGPStructure* Form);

  bool BeginExecute();
  void Rewind() { Cursor = 0; }
  bool AtEnd();
  // The record at Cursor; Cursor moves past it.
  uint32_t* Next();
  void Clear() {
    Cursor = 0;
    EndPos = 0;
  }
  void EndExecute();

  // Words of a record of Kind, 0 for an unknown kind.
  static int32_t RecordSize(uint32_t Word0);
  const uint32_t* Words() const { return Buffer.data(); }
  TExecuteLine* GetSecond() const { return Second.get(); }

  bool Busy = false;
  int32_t Cursor = 0;
  int32_t EndPos = 0;
  int32_t Capacity = BufferWords;
  uint16_t Filter = 0;

 private:
  // The queue that takes a record now: this one, or the second buffer while executing.
  TExecuteLine& Target();
  // Appends Size words; false when they do not fit.
  bool Append(const uint32_t* Record, int32_t Size, bool MayUseReserve);

  std::array<uint32_t, BufferWords> Buffer{};
  std::unique_ptr<TExecuteLine> Second;
};

// Packs two signed 16-bit values (low half first); a range error when one does not fit.
uint32_t PackHalves(int32_t Low, int32_t High);
int16_t LowHalf(uint32_t W);
int16_t HighHalf(uint32_t W);
