#include "game/game_rules.h"

#include <algorithm>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_tuning.h"
#include "engine/core/script.h"
#include "engine/core/prize_effects.h"
#include "engine/resources/level_stream.h"
#include "game/object_handlers.h"
#include "platform/files.h"

TGameRules::TGameRules(TGPKernel& Kernel, TRulesHost Host, IGameDisplay* Display)
    : K_(Kernel), Host_(std::move(Host)), Display_(Display) {
  InstallPrizeCapsuleBehaviour();
  InstallPlacedObjectHook();
  // Bricks and capsules run their class scripts (hit sounds, splits) only once hooked in.
  InstallScripts();
}

TGameRules::~TGameRules() {
  OnPrizeApplied = nullptr;
  PrizeRanges.clear();
  SpecialRanges.clear();
}

void TGameRules::Wire() {
  K_.OnCheckVelocity = ObjectHandlers::KernelCheckVelocity;
  K_.OnCondition = [](TGPKernel*, TConditionKernel) {};
  K_.OnGPCreateGames = [this](TGPKernel* S, const std::string& Name) { KernelCreateGames(S, Name); };
  K_.OnDestroyGames = [this](TGPStructure* S) { KernelDestroyGames(S); };
  K_.OnGPNextLevel = [this](TGPStructure* S) { KernelNextLevel(S); };
  K_.OnGPSortNation = [this](TListNation* N) { KernelSortNation(N); };
  K_.OnGPMove = [this](TGPStructure* S) { KernelMove(S); };
  K_.OnGPNewLife = [this](TGPStructure* S) { KernelNewLife(S); };
  K_.OnPollInput = [this](TGPKernel* S, plat::TDXInputStates& States) { KernelInput(S, States); };
  K_.OnGPEndLife = [this](TGPStructure*) { LifeLost(); };
  K_.OnPUSH = [this](TGPStructure* S) { KernelPUSH(S); };
  OnPrizeApplied = [this](TGPObject*, int32_t) { ++Stats_.CapsulesCaught; };
}

void TGameRules::Unwire() {
  // A level set still loaded at shutdown gives its archives back with the level.
  if (K_.ClassArchive != nullptr || K_.InterfaceArchive != nullptr) KernelDestroyGames(nullptr);
  K_.OnGPCreateGames = nullptr;
  K_.OnDestroyGames = nullptr;
  K_.OnGPNextLevel = nullptr;
  K_.OnGPSortNation = nullptr;
  K_.OnGPMove = nullptr;
  K_.OnGPNewLife = nullptr;
  K_.OnPollInput = nullptr;
  K_.OnGPEndLife = nullptr;
  K_.OnPUSH = nullptr;
  if (K_.Map != nullptr) K_.Map->OnGPSetKind = nullptr;
  OnPrizeApplied = nullptr;
}

void TGameRules::SetDifficulty(int32_t D) {
  // A save or an option can carry anything; the tables hold three difficulties.
  State_.Difficulty = std::clamp(D, 1, 3);
  WorldTuning.Difficulty = State_.Difficulty;
  SetFieldValue(FieldDifficulty, State_.Difficulty);
}

bool TGameRules::LevelSetLoaded() const { return K_.LevelStream != nullptr && Level_ != nullptr; }

void TGameRules::NewGame(const std::string& LevelSetPath, int32_t Difficulty, int32_t FirstLevel,
                         const std::function<void()>& BeforeFirstLevel) {
  if (K_.LevelStream != nullptr || K_.ClassArchive != nullptr) K_.DestroyGames();
  Stats_ = TRulesStatistics{};
  // Of the medal counters only the extra lives of repeated medals start again with a game;
  // the others run on through the program's run (reset at start-up and by the scoring).
  ExtraLivesCounter = 0;
  WorldTuning.FireReady = true;
  ClearTestCounter = 0;
  LaunchCounter = 0;
  SpecialCounter_ = 0;
  SetDifficulty(Difficulty);
  K_.CreateGames(LevelSetPath);
  if (K_.LevelStream == nullptr || Closing) return;
  const size_t D = static_cast<size_t>(State_.Difficulty - 1);
  BallSpeedLimit = SpeedDifficulty[D][0] / 1.5;
  PaddleSpeedLimit = SpeedDifficulty[D][1] / 1.5;
  SetFieldValue(FieldDifficulty, State_.Difficulty);
  State_.LevelSetFile = plat::ExtractFileName(LevelSetPath);
  // The title: a short string at the start of the stream header's free area.
  const size_t TitleLength = std::min<size_t>(Header_.Reserved[0], Header_.Reserved.size() - 1);
  State_.LevelSetName.assign(reinterpret_cast<const char*>(Header_.Reserved.data()) + 1, TitleLength);
  if (Host_.PlayerName) State_.PlayerName = Host_.PlayerName();
  if (BeforeFirstLevel) BeforeFirstLevel();
  StartLevel(FirstLevel < 0 ? ::StartLevel : FirstLevel, false);
}

void TGameRules::SetGameInProgress(bool InProgress) {
  GameInProgress = InProgress;
  if (Host_.GameInProgressChanged) Host_.GameInProgressChanged(InProgress);
}

void TGameRules::Log(const std::string& Tag, const std::string& Text) const {
  if (Host_.Log) Host_.Log(Tag, Text);
}

void TGameRules::Fatal(int32_t Number, const std::string& Insert) {
  Closing = true;
  if (Host_.FatalError) {
    Host_.FatalError(Number, Insert);
  } else {
    Log("Error " + std::to_string(Number), Insert);
  }
}
