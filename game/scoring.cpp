// Scoring, ranks and medals of TGameRules, and the game's numbered messages (see
// game_rules.h).
#include <algorithm>
#include <exception>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/object_tuning.h"
#include "engine/core/prize_effects.h"
#include "engine/resources/archive.h"
#include "game/game_rules.h"
#include "platform/delphi.h"
#include "platform/format.h"

namespace {

// The highest rank number. Ranks are 1-based, so RankNames is read at 0..18.
constexpr int32_t kTopRank = 19;
constexpr int32_t kMedalBetterThanBest = 10;

// Without the medals field no medal counts as owned. M must lie in 0..255, since test() throws
// outside the set.
bool OwnsMedal(int32_t M) {
  if (FieldMedals == nullptr) return false;
  std::bitset<256> Set;
  GetFieldValueSet(FieldMedals, Set);
  return Set.test(static_cast<size_t>(M));
}

// The messages take at most three inserts.
std::string FormatWith(const std::string& Pattern, const std::vector<std::string>& A) {
  // Arguments past the third are ignored.
  switch (A.size()) {
    case 0: return plat::Format(Pattern, {});
    case 1: return plat::Format(Pattern, {A[0]});
    case 2: return plat::Format(Pattern, {A[0], A[1]});
    default: return plat::Format(Pattern, {A[0], A[1], A[2]});
  }
}

}  // namespace

// A negative N picks the form whose pattern takes the language alone. The result is empty without
// a main archive or when the pattern does not fit its arguments, and callers treat empty as "no
// such text". A failure of ReadString itself is not caught here.
std::string TGameRules::StringItem(const std::string& Pattern, int32_t N) const {
  if (Host_.MainArchive == nullptr) return {};
  std::string Name;
  try {
    Name = N >= 0 ? plat::Format(Pattern, {N, Host_.Language}) : plat::Format(Pattern, {Host_.Language});
  } catch (const std::exception&) {
    return {};
  }
  return Host_.MainArchive->ReadString("Strings", Name);
}

// A message that cannot be shown must not stall the game. With a number outside 1..48, no text, no
// display or a panel that raises, the answer is queued for RunDeferred as if the player had given
// it: Ok if there is one, otherwise Cancel.
void TGameRules::ShowGameMessage(int32_t N, int32_t Image, std::function<void()> Ok, std::function<void()> Cancel,
                                 const std::vector<std::string>& Args) {
  TGameMessage M;
  M.Number = N;
  const std::string Item = N >= 1 && N <= 48 ? StringItem("Message_%D_%S", N) : std::string();
  bool Shown = false;
  if (!Item.empty()) {
    // Texts come from the archive: the checked formatter, and the raw text when it does not fit.
    try {
      M.Text = FormatWith(Item, Args);
    } catch (const std::exception&) {
      M.Text = Item;
    }
    M.Title = StringItem("Title_Message_%D_%S", N);
    M.Image = plat::Format("MessageImage_%D", {Image});
    // Copied, not moved: the originals are still needed below if the panel does not appear.
    M.Ok = Ok;
    M.Cancel = Cancel;
    try {
      Shown = Display_ != nullptr && Display_->ShowMessagePanel(M);
    } catch (const std::exception& E) {
      Log("ShowGameMessage", E.what());
    }
    if (!Shown) Log("Message", M.Title.empty() ? M.Text : M.Title + ": " + M.Text);
  }
  if (!Shown) {
    if (Ok) {
      Deferred_.push_back(std::move(Ok));
    } else if (Cancel) {
      Deferred_.push_back(std::move(Cancel));
    }
  }
}

void TGameRules::RunDeferred() {
  while (!Deferred_.empty()) {
    std::vector<std::function<void()>> Now;
    // The batch is taken out first because a callback may queue another message's answer, and
    // growing the vector during the walk would invalidate it. The outer loop then runs what was
    // added.
    Now.swap(Deferred_);
    for (auto& F : Now) F();
  }
}

// The award messages: the text is the template filled with the display name (the name alone
// without a template), the picture the medal's or rank's own, and only Ok answers.
void TGameRules::ShowAward(int32_t Template, const std::string& DisplayName, const char* Picture) {
  TGameMessage M;
  M.Number = Template;
  const std::string Item = StringItem("Message_%D_%S", Template);
  M.Text = DisplayName;
  if (!Item.empty()) {
    try {
      M.Text = FormatWith(Item, {DisplayName});
    } catch (const std::exception&) {
      M.Text = Item;
    }
  }
  M.Title = StringItem("Title_Message_%D_%S", Template);
  M.Image = Picture;
  M.CancelEnabled = false;
  bool Shown = false;
  try {
    Shown = Display_ != nullptr && Display_->ShowMessagePanel(M);
  } catch (const std::exception& E) {
    Log("ShowGameMessage", E.what());
  }
  if (!Shown) Log("Message", M.Title.empty() ? M.Text : M.Title + ": " + M.Text);
}

void TGameRules::ShowMedal(int32_t N) {
  if (N < 1 || N > 10) return;
  const std::string Name = StringItem("Medal_%D_%S", N);
  if (Name.empty()) return;
  ShowAward(7, Name, MedalNames[static_cast<size_t>(N - 1)]);
}

void TGameRules::ShowRank(int32_t N) {
  if (N < 1 || N > kTopRank) return;
  const std::string Name = StringItem("Rank_%D_%S", N);
  if (Name.empty()) return;
  ShowAward(8, Name, RankNames[static_cast<size_t>(N - 1)]);
}

// Stands in for a medal already owned. The life also counts in ExtraLivesCounter, so repeats lead
// towards medal 5.
void TGameRules::MedalRepeatLife(bool Final) {
  if (Final) return;
  SetFieldValue(FieldLife, GetFieldValue(FieldLife) + 1);
  ++ExtraLivesCounter;
  ShowGameMessage(27, 27, nullptr, nullptr, {});
}

// With Final set, a new medal is still recorded but not shown, and a repeat gives nothing. The
// result is true even then, so ScoreLevel stops looking for further awards.
bool TGameRules::Award(int32_t Medal, bool Final) {
  if (!OwnsMedal(Medal)) {
    SetFieldValue(FieldMedals, Medal);
    if (!Final) ShowMedal(Medal);
  } else {
    MedalRepeatLife(Final);
  }
  return true;
}

// Gives at most one award per call: the rank step at the end of a level group comes first, then
// the medals in the order tested, where the first match wins. Returns 1 when something was
// awarded, repeats included.
uint8_t TGameRules::ScoreLevel(int32_t L, bool Final) {
  const int32_t S = GetFieldValue(FieldScore);
  bool Awarded = false;

  // With SizeLevel 10 this holds for L = 9, 19, 29. L >= 1 also protects the division by L below.
  if (L >= 1 && SizeLevel > 0 && (L + 1) % SizeLevel == 0) {
    const int32_t R = std::clamp(GetFieldValue(FieldRank), 1, kTopRank);
    if (R < kTopRank) {
      int32_t T = R;
      if (AverageFactor > 0 && SizeLevel > 0) {
        // The product wraps in 32 bits as stored; computed wide and cut explicitly.
        const int32_t Product = plat::Wrap32(static_cast<int64_t>(S) * GetFieldValue(FieldLevel));
        const int32_t Base = Product / L;
        T = Base / AverageFactor + L / SizeLevel;
      }
      // The rank rises by one or two steps, whatever the score. With S = 9000, level field 10, L =
      // 9, AverageFactor 2500 and SizeLevel 10, T is 10000 / 2500 + 0 = 4; from rank 1 that is
      // three steps, so the new rank is 3.
      int32_t NewRank = T > R ? (T - R <= 2 ? T : R + 2) : R + 1;
      // From 18 a step of two would leave the table of ranks.
      NewRank = std::clamp(NewRank, 1, kTopRank);
      SetFieldValue(FieldRank, NewRank);
      if (!Final) ShowRank(NewRank);
    } else {
      Award(kMedalBetterThanBest, Final);
    }
    Awarded = true;
  }

  if (L >= 1) {
    if (!Awarded && plat::Wrap32(static_cast<int64_t>(S) - LastScore) > MedalScoreThreshold) Awarded = Award(1, Final);
    if (!Awarded && LevelsSinceLifeLost >= MedalPaddleThreshold) {
      Awarded = Award(2, Final);
      LevelsSinceLifeLost = 0;
    }
    if (!Awarded && WorldTuning.SpecialsByBall2 + WorldTuning.SpecialsOther >= MedalHuntThreshold) Awarded = Award(4, Final);
    // This counter and ExtraLivesCounter are cleared only when their medal is given, so they carry
    // over levels where another award came first.
    if (!Awarded && WorldTuning.SpecialsByBall1 > MedalKillThreshold) {
      WorldTuning.SpecialsByBall1 = 0;
      Awarded = Award(7, Final);
    }
    if (!Awarded && ExtraLivesCounter >= MedalLifeThreshold) {
      // Cleared before Award: if medal 5 is already owned, the life given instead counts as the
      // first of the next round.
      ExtraLivesCounter = 0;
      Awarded = Award(5, Final);
    }
    // A level without a single paddle hit does not qualify.
    if (!Awarded && WorldTuning.PaddleHits >= 1 && WorldTuning.PaddleHits <= MedalFortuneThreshold)
      Awarded = Award(8, Final);
    // Medal 6 already owned is no award: the tests after it still run.
    if (!Awarded && GetFieldValue(FieldLevel) >= MedalStepThreshold && !OwnsMedal(6)) Awarded = Award(6, Final);
    if (!Awarded && ChargedShots >= MedalCannonThreshold) Awarded = Award(3, Final);
    if (!Awarded && CleanSheet != 0) Awarded = Award(9, Final);
  }

  // Runs for level 0 too, so its points are not credited to the next level's gain.
  LastScore = S;
  ++LevelsSinceLifeLost;
  WorldTuning.PaddleHits = 0;
  ChargedShots = 0;
  WorldTuning.SpecialsByBall2 = 0;
  WorldTuning.SpecialsOther = 0;
  return Awarded ? 1 : 0;
}
