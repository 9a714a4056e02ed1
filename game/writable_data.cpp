/*
 * Picks the path of a data file to open and renews an outdated per-user copy on the way. A stamp
 * of the installed bytes is compared with the one stored beside the copy, and a renewal writes the
 * data first and the stamp last. An exception while copying ends in a fallback path.
 */
#include "game/writable_data.h"

#include <cstdint>
#include <exception>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/stream.h"

namespace {

// Size and FNV-1a hash of the installed file, as the origin file keeps them.
std::string OriginStamp(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // The stamp is the size, a space and 16 hex digits. Changing this format makes each stored stamp
  // differ, so copies with an origin file would be renewed.
  return plat::IntToStr(static_cast<int64_t>(bytes.size())) + " " +
         plat::IntToHex(static_cast<int64_t>(h >> 32), 8) + plat::IntToHex(static_cast<int64_t>(h & 0xFFFFFFFFu), 8);
}

// An unreadable origin file yields a text that equals no stamp, so the copy counts as outdated.
std::string ReadOrEmpty(const std::string& path) {
  try {
    return plat::ReadFile(path);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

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
  const std::string originFile = copy + ".origin";
  const bool haveCopy = plat::FileExists(copy);
  if (!plat::FileExists(installedPath)) return haveCopy ? copy : installedPath;
  if (!haveCopy) {
    const bool writable = place.canWrite ? place.canWrite(installedPath) : CanWriteInPlace(installedPath);
    if (writable) return installedPath;
  }
  try {
    const std::string installed = plat::ReadFile(installedPath);
    const std::string stamp = OriginStamp(installed);
    // A copy without an origin file is the player's own: keep it.
    if (haveCopy && (!plat::FileExists(originFile) || ReadOrEmpty(originFile) == stamp)) return copy;
    plat::ForceDirectories(userDir);
    if (haveCopy) {
      // The game was updated: its new data with the player's data carried over.
      const std::string fresh = copy + ".new";
      // Carrying over works on a side file, so the old copy stays whole, and is returned, if a
      // step fails before the atomic write.
      plat::WriteFile(fresh, installed);
      if (place.carryOver) place.carryOver(copy, fresh);
      plat::WriteFileAtomic(copy, plat::ReadFile(fresh));
      plat::DeleteFile(fresh);
    } else {
      plat::WriteFileAtomic(copy, installed);
    }
    // Written last: if a renewal fails earlier, the old stamp remains and the next run tries
    // again.
    plat::WriteFileAtomic(originFile, stamp);
    return copy;
  } catch (const std::exception&) {
    return haveCopy ? copy : installedPath;
  }
}
