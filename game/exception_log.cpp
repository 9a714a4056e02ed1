/*
 * Writes exception and event lines to a text file, opening and closing it for each line. WriteLog
 * formats a line and either queues it while the log is held or passes it to Append; Release writes
 * the queue out or drops it. One mutex guards the shared state.
 */
#include "game/exception_log.h"

#include <memory>

#include "platform/exception.h"
#include "platform/cp1251.h"
#include "platform/format.h"
#include "platform/stream.h"

std::string ExceptionClassName(const std::exception& e) {
  if (const auto* p = dynamic_cast<const plat::Exception*>(&e)) return p->ClassName();
  return "Exception";
}

void TExceptionLog::SetPath(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

bool TExceptionLog::Enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void TExceptionLog::SetEnabled(bool on) {
  std::lock_guard lock(mutex_);
  enabled_ = on;
}

int64_t TExceptionLog::LastSize() const {
  std::lock_guard lock(mutex_);
  return lastSize_;
}

void TExceptionLog::WriteLog(const std::string& tag, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!enabled_ || path_.empty()) return;
  std::string line;
  try {
    line = plat::Format("Class %S with message '%S'.", {tag, text});
  } catch (const plat::Exception&) {
    // A formatting failure falls back to plain joining, so the message is still logged; other
    // standard exceptions switch logging off.
    line = "Class " + tag + " with message '" + text + "'.";
  } catch (const std::exception&) {
    enabled_ = false;
    return;
  }
  if (held_) {
    heldLines_.push_back(std::move(line));
    return;
  }
  Append(line);
}

void TExceptionLog::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void TExceptionLog::Release(bool write) {
  std::lock_guard lock(mutex_);
  // Without a preceding Hold this does nothing, so Release(false) cannot switch off a log that is
  // not held.
  if (!held_) return;
  held_ = false;
  std::vector<std::string> lines = std::move(heldLines_);
  heldLines_.clear();
  if (!write) {
    enabled_ = false;
    return;
  }
  // Append clears enabled_ when it fails, which is why it is tested again for each line.
  for (const std::string& line : lines)
    if (enabled_) Append(line);
}

bool TExceptionLog::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

// The caller must already hold mutex_, which is not recursive, so locking it here would deadlock.
void TExceptionLog::Append(const std::string& text) {
  try {
    // The game's texts are Windows-1251; the file is read with ordinary tools.
    const std::string line = plat::ToUtf8(text) + "\r\n";
    std::unique_ptr<plat::TFileStream> file;
    // The size checked is the one the previous write of this run found, so a log that
    // reached the limit takes one more line and is emptied by the write after.
    if (lastSize_ < kMaxSize) {
      try {
        file = std::make_unique<plat::TFileStream>(path_, plat::fmOpenReadWrite);
      } catch (const plat::EFOpenError&) {
      }
    }
    if (!file) file = std::make_unique<plat::TFileStream>(path_, plat::fmCreate);
    // Measured before the line is added: at 1048570 bytes the next write still appends and may
    // find 1048620, and the one after that recreates the file and stores 0.
    lastSize_ = file->Size();
    file->Seek(0, plat::soFromEnd);
    file->WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
  } catch (const std::exception&) {
    enabled_ = false;
  }
}
