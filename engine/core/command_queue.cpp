/*
 * Encodes requests as runs of 32-bit words in a fixed buffer and walks them back in the order they
 * were added. Each Put function checks Filter, builds its record on the stack and gives it to
 * Append on the queue that Target picks. Cursor is the write position while filling and the read
 * position while executing, so a run goes BeginExecute, Rewind, then AtEnd before each Next, and
 * EndExecute last. EndExecute moves what was queued meanwhile from the second buffer into this
 * one.
 */
#include "engine/core/command_queue.h"

#include <algorithm>

#include "platform/delphi.h"

// The casts to uint16_t stop a negative low half from spreading its sign into the high half:
// PackHalves(-1, 2) gives 0x0002FFFF, and LowHalf reads -1 back.
uint32_t PackHalves(int32_t Low, int32_t High) {
  const auto L = static_cast<uint16_t>(plat::CheckedNarrow<int16_t>(Low));
  const auto H = static_cast<uint16_t>(plat::CheckedNarrow<int16_t>(High));
  return (static_cast<uint32_t>(H) << 16) | L;
}

int16_t LowHalf(uint32_t W) { return static_cast<int16_t>(static_cast<uint16_t>(W & 0xFFFF)); }
int16_t HighHalf(uint32_t W) { return static_cast<int16_t>(static_cast<uint16_t>(W >> 16)); }

namespace {

uint32_t HandleOf(TGPStructure* S) { return S ? S->Handle() : 0; }

// Word 5 of a sound record: Extra, and the emitter's class, so that a sound whose emitter is
// gone by the time it runs (a brick's break sound) still finds its class's sound.
uint32_t ExtraWord(int32_t Extra, TGPStructure* Emitter) {
  const auto Low = static_cast<uint16_t>(plat::CheckedNarrow<int16_t>(Extra));
  // The class is wrapped, not range-checked like Extra, and is 0xFFFF without an emitter. Extra 5
  // from class 62 gives 0x003E0005.
  const auto Class = static_cast<uint16_t>(plat::Wrap16(Emitter ? Emitter->IDClass : -1));
  return (static_cast<uint32_t>(Class) << 16) | Low;
}

}  // namespace

// The whole word is compared, so a word whose status half is set matches no kind and gives 0; mask
// it to the low half first, as AtEnd does.
int32_t TExecuteLine::RecordSize(uint32_t Word0) {
  switch (Word0) {
    case cmdFinishNations:
    case cmdNextLevel: return 1;
    case cmdSound: return 6;
    case cmdShowModal:
    case cmdShow: return 4;
    case cmdHide: return 2;
    default: return 0;
  }
}

TExecuteLine& TExecuteLine::Target() { return Busy && Second ? *Second : *this; }

bool TExecuteLine::Append(const uint32_t* Record, int32_t Size, bool MayUseReserve) {
  // The last words are kept for ending the level, so a queue full of sounds still ends it.
  const int32_t Limit = MayUseReserve ? Capacity : Capacity - ReservedWords;
  // An ordinary record must end by word 510 of 512: a sound of 6 words fits at Cursor 504 but not
  // at 505. The Put functions ignore the result, so a record that does not fit is dropped.
  if (Cursor + Size > Limit) return false;
  std::copy(Record, Record + Size, Buffer.begin() + Cursor);
  Cursor += Size;
  // Whatever lay beyond Cursor is cut off here, so appending to a rewound queue would overwrite
  // unread records. Target prevents that during execution by diverting to the second buffer.
  EndPos = Cursor;
  return true;
}

void TExecuteLine::PutFinishNations() {
  if (Filter & fltFinishNations) return;
  const uint32_t R[1] = {cmdFinishNations};
  Target().Append(R, 1, true);
}

void TExecuteLine::PutNextLevel() {
  if (Filter & fltNextLevel) return;
  const uint32_t R[1] = {cmdNextLevel};
  Target().Append(R, 1, true);
}

void TExecuteLine::PutObjectSound(TGPStructure* SoundSource, TGPStructure* Emitter, int32_t X,
                                  int32_t Y, int32_t Extra, int32_t Loop, int32_t Restart) {
  if (Filter & fltAllSounds) return;
  const uint32_t R[6] = {cmdSound,
                         HandleOf(SoundSource),
                         HandleOf(Emitter),
                         PackHalves(X, Y),
                         PackHalves(Loop, Restart),
                         ExtraWord(Extra, Emitter)};
  Target().Append(R, 6, false);
}

void TExecuteLine::PutSound(int32_t Index, TGPStructure* Emitter, int32_t X, int32_t Y,
                            int32_t Extra, int32_t Loop, int32_t Restart) {
  if (Filter & (fltAllSounds | fltIndexedSounds)) return;
  // The high half is fixed at 0xFFFF in the word where PutObjectSound stores a handle; index 3
  // gives 0xFFFF0003.
  const uint32_t IndexWord =
      0xFFFF0000u | static_cast<uint16_t>(plat::CheckedNarrow<int16_t>(Index));
  const uint32_t R[6] = {cmdSound,          IndexWord,
                         HandleOf(Emitter), PackHalves(X, Y),
                         PackHalves(Loop, Restart), ExtraWord(Extra, Emitter)};
  Target().Append(R, 6, false);
}

void TExecuteLine::PutShowModal(TGPStructure* Form, TGPStructure* FormOwner, int32_t Condition) {
  if (Filter & fltShow) return;
  const uint32_t R[4] = {cmdShowModal, HandleOf(Form), HandleOf(FormOwner),
                         static_cast<uint32_t>(Condition)};
  Target().Append(R, 4, false);
}

void TExecuteLine::PutShow(TGPStructure* Form, TGPStructure* FormOwner, int32_t Condition) {
  if (Filter & fltShow) return;
  const uint32_t R[4] = {cmdShow, HandleOf(Form), HandleOf(FormOwner),
                         static_cast<uint32_t>(Condition)};
  Target().Append(R, 4, false);
}

void TExecuteLine::PutHide(TGPStructure* Form) {
  if (Filter & fltHide) return;
  const uint32_t R[2] = {cmdHide, HandleOf(Form)};
  Target().Append(R, 2, false);
}

bool TExecuteLine::BeginExecute() {
  if (Busy) return false;
  Busy = true;
  if (!Second) Second = std::make_unique<TExecuteLine>();
  Second->Clear();
  return true;
}

bool TExecuteLine::AtEnd() {
  while (Cursor < EndPos) {
    const uint32_t W = Buffer[static_cast<size_t>(Cursor)];
    if ((W >> 16) != StatusExecuted) break;
    const int32_t Size = RecordSize(W & 0xFFFF);
    if (Size == 0) {
      // The length of an unknown record cannot be known, so the next one cannot be found and the
      // rest of the queue is given up.
      Cursor = EndPos;
      break;
    }
    Cursor += Size;
  }
  return Cursor >= EndPos;
}

// Call only after AtEnd returned false: there is no bounds test, and AtEnd has already skipped
// executed records, whose size would read as 0 here. The pointer leads into the buffer itself, so
// a status written through it is what AtEnd later sees.
uint32_t* TExecuteLine::Next() {
  uint32_t* Record = Buffer.data() + Cursor;
  const int32_t Size = RecordSize(*Record);
  Cursor = Size == 0 ? EndPos : Cursor + Size;
  return Record;
}

void TExecuteLine::EndExecute() {
  if (!Busy) return;
  // With nothing queued meanwhile, Cursor and EndPos stay as execution left them. Otherwise Cursor
  // lands behind the copied records, ready for more, and the next run must rewind again.
  if (Second && Second->EndPos > 0) {
    std::copy(Second->Buffer.begin(), Second->Buffer.begin() + Second->EndPos, Buffer.begin());
    Cursor = Second->Cursor;
    EndPos = Second->EndPos;
    Second->Clear();
  }
  Busy = false;
}
