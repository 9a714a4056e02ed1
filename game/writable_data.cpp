#include "game/writable_data.h"

#include <exception>

#include "platform/files.h"
#include "platform/stream.h"

bool CanWriteInPlace(const std::string& path) {
  try {
    plat::TFileStream probe(path, plat::fmOpenReadWrite);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string WritableDataPath(const std::string& installedPath, const TWritableDataPlace& place) {
  const std::string userDir =
      place.userDir.empty() ? plat::JoinPath(plat::UserDataDir(), "Zarvelune3/") : place.userDir;
  const std::string copy = plat::JoinPath(userDir, plat::ExtractFileName(installedPath));
  if (plat::FileExists(copy)) return copy;
  if (!plat::FileExists(installedPath)) return installedPath;
  const bool writable = place.canWrite ? place.canWrite(installedPath) : CanWriteInPlace(installedPath);
  if (writable) return installedPath;
  try {
    plat::ForceDirectories(userDir);
    plat::WriteFileAtomic(copy, plat::ReadFile(installedPath));
    return copy;
  } catch (const std::exception&) {
    return installedPath;
  }
}
