/*
 * Plays one MIDI piece at a time through a sequencer and keeps a queue of what comes next.
 * PlayMusic edits the queue and may stop the current piece, but starts nothing itself;
 * ProcessQueue, which has to be called repeatedly, opens the next piece once nothing is playing
 * and restarts a looped one that has ended. Device operations leave their outcome in LastError as
 * an MCI code.
 */
#include "engine/media/music.h"

#include <algorithm>

#include "platform/app.h"
#include "platform/files.h"

namespace {

int32_t NoticeKind(plat::MidiNotice n) {
  switch (n) {
    case plat::MidiNotice::Successful:
      return MCI_NOTIFY_KIND_SUCCESSFUL;
    case plat::MidiNotice::Superseded:
      return MCI_NOTIFY_KIND_SUPERSEDED;
    case plat::MidiNotice::Aborted:
      return MCI_NOTIFY_KIND_ABORTED;
    case plat::MidiNotice::Failure:
      return MCI_NOTIFY_KIND_FAILURE;
  }
  // Reached only by a value outside the enumeration; it counts as a failure.
  return MCI_NOTIFY_KIND_FAILURE;
}

}  // namespace

TGPMidi::TGPMidi(void* window, plat::MainPoster poster, plat::MidiSequencer::Output output)
    : VolumeControl(std::make_unique<TVolumeControl>()),
      NotifyWindow(window),
      self_(std::make_shared<TGPMidi*>(this)) {
  if (!poster) poster = [](std::function<void()> fn) { plat::PostToMain(std::move(fn)); };
  sequencer_ = std::make_unique<plat::MidiSequencer>(std::move(poster), output);
}

TGPMidi::~TGPMidi() {
  *self_ = nullptr;
  // self_ was emptied just before, so a notice arriving while the device closes finds no object to
  // call.
  Close();
  sequencer_.reset();
  VolumeControl.reset();
  Queue.clear();
}

void TGPMidi::InitVolume() { VolumeControl->Init(); }

void TGPMidi::Notify(int32_t kind) {
  if (Enabled && OnNotify) OnNotify(this, kind);
}

void TGPMidi::Open() {
  // The old piece is closed even when music is disabled or the new file turns out not to open.
  Close();
  if (!Enabled) return;
  if (!sequencer_->Available()) {
    LastError = MCIERR_HARDWARE;
    return;
  }
  // Music made on Windows names its files in any letter case.
  if (!sequencer_->Open(plat::ResolvePath(FileName))) {
    LastError = plat::FileExists(FileName) ? MCIERR_INVALID_FILE : MCIERR_FILE_NOT_FOUND;
    return;
  }
  LastError = MMSYSERR_NOERROR;
  Opened = true;
  DeviceID = nextDeviceId_;
  // Numbers wrap from 0xFFFF to 1, because a DeviceID of 0 means closed.
  nextDeviceId_ = static_cast<uint16_t>(nextDeviceId_ == 0xFFFF ? 1 : nextDeviceId_ + 1);
}

void TGPMidi::Close() {
  if (!Opened) return;
  sequencer_->Close();
  LastError = MMSYSERR_NOERROR;
  Opened = false;
  DeviceID = 0;
}

void TGPMidi::Play() {
  if (!Enabled || !Opened) return;
  // The callback holds a weak pointer, so a notice delivered after this object is gone is dropped.
  std::weak_ptr<TGPMidi*> self = self_;
  const bool ok = sequencer_->Play([self](plat::MidiNotice n) {
    if (auto p = self.lock(); p && *p) (*p)->Notify(NoticeKind(n));
  });
  LastError = ok ? MMSYSERR_NOERROR : MCIERR_HARDWARE;
  // Nothing here clears the flag when a piece ends by itself; ProcessQueue uses that to tell an
  // ended piece from a stopped or paused one.
  if (ok) Playing = true;
}

void TGPMidi::Stop() {
  if (!Opened) return;
  LastError = sequencer_->Stop() ? MMSYSERR_NOERROR : MCIERR_INVALID_DEVICE_ID;
  Playing = false;
  // Rewinds as well; when enabled, LastError then holds the result of this seek.
  Seek(0);
}

void TGPMidi::Pause() {
  if (!Enabled || !Opened) return;
  LastError = sequencer_->Pause() ? MMSYSERR_NOERROR : MCIERR_INVALID_DEVICE_ID;
  Playing = false;
}

void TGPMidi::PauseIfPlaying() {
  if (Enabled && Opened && GetMode() == mmPlaying) Pause();
}

void TGPMidi::Seek(int32_t position) {
  if (!Enabled || !Opened) return;
  LastError = sequencer_->Seek(position) ? MMSYSERR_NOERROR : MCIERR_INVALID_DEVICE_ID;
}

int32_t TGPMidi::GetMode() {
  if (!Enabled) return mmNotReady;
  if (!Opened) {
    LastError = MCIERR_INVALID_DEVICE_ID;
    return mmNotReady;
  }
  LastError = MMSYSERR_NOERROR;
  switch (sequencer_->Mode()) {
    case plat::MidiMode::Stopped:
      return mmStopped;
    case plat::MidiMode::Playing:
      return mmPlaying;
    case plat::MidiMode::Paused:
      return mmPaused;
    case plat::MidiMode::NotReady:
      return mmNotReady;
  }
  return mmNotReady;
}

int32_t TGPMidi::GetPosition() {
  // Disabled gives -1 and leaves LastError alone, while a closed device gives 0 and sets an error.
  if (!Enabled) return -1;
  if (!Opened) {
    LastError = MCIERR_INVALID_DEVICE_ID;
    return 0;
  }
  LastError = MMSYSERR_NOERROR;
  return sequencer_->Position();
}

void TGPMidi::SetEnabled(bool flag) {
  if (flag == Enabled) return;
  Enabled = flag;
  if (Enabled) {
    if (!FileName.empty()) {
      Open();
      if (AutoPlay) Play();
    }
  } else {
    // FileName is kept, so enabling the music again reopens the same piece.
    Close();
  }
}

bool TGPMidi::PlayMusic(const std::string& fileName, bool looped, int32_t startPos) {
  if (fileName == FileName) return false;
  if (looped) {
    for (const auto& item : Queue)
      if (item->Looped && item->FileName == fileName) return false;
    // A new background piece replaces the waiting ones; waiting jingles stay.
    std::erase_if(Queue, [&](const std::unique_ptr<TItemPlay>& item) {
      return item->Looped && item->FileName != fileName;
    });
    // A jingle now playing is not cut off; the new background piece waits for its end.
    if (Looped && !FileName.empty()) Stop();
    Queue.push_back(std::make_unique<TItemPlay>(fileName, true, startPos));
    return true;
  }
  // Disabled music has no position (-1): the interrupted piece then resumes from its start.
  const int32_t resumeAt = std::max(GetPosition(), 0);
  // The position had to be read before this, since Stop rewinds.
  Stop();
  Queue.push_front(std::make_unique<TItemPlay>(fileName, false, 0));
  // The interrupted piece is queued to resume. A background piece at 500 goes to the very end,
  // behind waiting jingles; an interrupted jingle goes directly behind the new one.
  if (!FileName.empty()) {
    if (Looped)
      Queue.push_back(std::make_unique<TItemPlay>(FileName, true, resumeAt));
    else
      Queue.insert(Queue.begin() + 1, std::make_unique<TItemPlay>(FileName, false, resumeAt));
  }
  return true;
}

void TGPMidi::ProcessQueue() {
  if (!Enabled) return;
  // Paused also counts as not playing, so a waiting piece replaces a paused one.
  if (!Queue.empty() && GetMode() != mmPlaying) {
    std::unique_ptr<TItemPlay> item = std::move(Queue.front());
    Queue.pop_front();
    Looped = item->Looped;
    FileName = item->FileName;
    Open();
    // The seek needs the opened device and has to come before Play, so that the piece resumes
    // where it was interrupted.
    if (item->StartPos != 0) Seek(item->StartPos);
    if (AutoPlay) Play();
  }
  // A looped piece that ended by itself starts over.
  if (Looped && Playing && GetMode() != mmPlaying) {
    Seek(0);
    Play();
  }
}

int32_t TGPMidi::GetVolume() const { return VolumeControl->GetVolume(TVolumeControl::vcMidi); }

void TGPMidi::SetVolume(int32_t volume) {
  VolumeControl->SetVolume(TVolumeControl::vcMidi, volume);
}

int32_t TGPMidi::GetDeviceCount() { return plat::MidiOutputDeviceCount(); }
