/*
 * Answers the rules' display requests without showing anything: both panel calls return false, and
 * a request for the main panel posts the stored start callback to the main loop.
 */
#include "game/quick_play.h"

#include <utility>

#include "platform/app.h"
#include "platform/files.h"

TQuickPlayDisplay::TQuickPlayDisplay(std::function<void()> startGame)
    : startGame_(std::move(startGame)) {}

bool TQuickPlayDisplay::ShowMessagePanel(const TGameMessage& /*Message*/) { return false; }

bool TQuickPlayDisplay::ShowPanel(const std::string& /*Name*/) { return false; }

void TQuickPlayDisplay::ShowMainPanel() {
  if (startGame_) plat::PostToMain(startGame_);
}

std::string TQuickPlayDisplay::FirstLevelSet(const std::string& resourceDir) {
  // A folder whose name matches the pattern is passed over.
  for (const plat::FileEntry& entry : plat::ListFiles(resourceDir, "*.lv")) {
    if (!entry.isDirectory) return plat::JoinPath(resourceDir, entry.name);
  }
  return {};
}
