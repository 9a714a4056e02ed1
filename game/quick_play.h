// Play without menu panels: while the main archive offers no main panel to show, the
// program starts a game on the first level set of the resource folder at once, and starts
// it again whenever the rules would return to the main menu. Messages and panels the rules
// ask for are not shown (the rules then log them and take the default answer).
#pragma once

#include <functional>
#include <string>

#include "game/game_rules.h"

class TQuickPlayDisplay : public IGameDisplay {
 public:
  // `startGame` runs on the main loop after the call that asked for the menu has returned,
  // so a new game never starts inside the tick that ended the old one.
  explicit TQuickPlayDisplay(std::function<void()> startGame);

  bool ShowMessagePanel(const TGameMessage& Message) override;
  bool ShowPanel(const std::string& Name) override;
  void ShowMainPanel() override;

  // The first level set ("*.lv", any case) of the folder in name order, empty when none.
  static std::string FirstLevelSet(const std::string& resourceDir);

 private:
  std::function<void()> startGame_;
};
