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
  try {
    std::string line;
    try {
      line = plat::Format("Class %S with message '%S'.", {tag, text});
    } catch (const plat::Exception&) {
      line = "Class " + tag + " with message '" + text + "'.";
    }
    // The game's texts are Windows-1251; the file is read with ordinary tools.
    line = plat::ToUtf8(line) + "\r\n";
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
    lastSize_ = file->Size();
    file->Seek(0, plat::soFromEnd);
    file->WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
  } catch (const std::exception&) {
    enabled_ = false;
  }
}
