// Helpers of the script tests: word code written in the tests, "_CPC" files made from it,
// and a small world (kernel, 9 x 9 map, score fields, classes made in code) whose kernel
// plays positional sounds into a recorder, with a class archive in memory for the scripts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_tuning.h"
#include "engine/core/behaviour_helpers.h"
#include "engine/core/phantom.h"
#include "engine/core/script.h"
#include "engine/resources/archive.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"
#include "platform/stream.h"
#include "tests/engine/core/support/test_world.h"

namespace script_test {

using Code = std::vector<int32_t>;

// An inline string: length, then the bytes four to a word.
inline Code Str(const std::string& S) {
  Code Out{static_cast<int32_t>(S.size())};
  for (size_t I = 0; I < S.size(); I += 4) {
    uint32_t W = 0;
    for (size_t K = 0; K < 4 && I + K < S.size(); ++K) W |= static_cast<uint32_t>(static_cast<uint8_t>(S[I + K])) << (8 * K);
    Out.push_back(static_cast<int32_t>(W));
  }
  return Out;
}

inline Code Cat(std::initializer_list<Code> Parts) {
  Code Out;
  for (const Code& P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

// Operands: a literal, or a variable's property.
inline Code Lit(int32_t V) { return {-1, V}; }
inline Code Prop(int32_t Var, const std::string& Name) { return Cat({{Var}, Str(Name)}); }

inline void PutWord(std::string& B, int32_t W) {
  for (int I = 0; I < 4; ++I) B.push_back(static_cast<char>((static_cast<uint32_t>(W) >> (8 * I)) & 0xFF));
}

// A "_CPC" file of the sections given (section number, words), in that order.
inline std::string Cpc(const std::vector<std::pair<int32_t, Code>>& Sections) {
  std::string B = "_CPC";
  PutWord(B, static_cast<int32_t>(Sections.size()));
  for (const auto& [S, Words] : Sections) {
    PutWord(B, S);
    PutWord(B, static_cast<int32_t>(Words.size()));
    for (int32_t W : Words) PutWord(B, W);
  }
  return B;
}

// Section numbers.
constexpr int32_t kVar = 1, kCreate = 2, kCarrion = 9, kCollision = 11, kBirth = 12;
// Built-in variables.
constexpr int32_t kSelf = 0, kKernel = 1, kMyNation = 2, kMap = 3;

// One positional sound as the executor asked the services for it.
struct TPlayed {
  int32_t IDClass = 0;
  int32_t Index = 0;
  int32_t X = 0;
  int32_t Y = 0;
  bool Loop = false;
};

class TRecordingServices : public TGPKernelServices {
 public:
  TWaveCollectionItem* FindWave(TGPKernel&, int32_t IDClass, int32_t Index) override {
    Found.push_back({IDClass, Index});
    return reinterpret_cast<TWaveCollectionItem*>(&Wave);
  }
  void PlayWave(TWaveCollectionItem*, bool Loop, int32_t X, int32_t Y) override {
    TPlayed P = Found.empty() ? TPlayed{} : TPlayed{Found.back().first, Found.back().second, 0, 0, false};
    P.X = X;
    P.Y = Y;
    P.Loop = Loop;
    Played.push_back(P);
  }
  std::vector<std::pair<int32_t, int32_t>> Found;
  std::vector<TPlayed> Played;

 private:
  int Wave = 0;  // stands in for a loaded sound
};

// A sound record of the queue, decoded.
struct TQueuedSound {
  uint32_t SoundWord = 0;
  TGPStructure* Emitter = nullptr;
  int32_t X = 0, Y = 0, Loop = 0, Restart = 0, Extra = 0;
};

inline std::vector<TQueuedSound> QueuedSounds(const TExecuteLine& Q) {
  std::vector<TQueuedSound> R;
  const uint32_t* W = Q.Words();
  for (int32_t At = 0; At < Q.EndPos;) {
    const int32_t Size = TExecuteLine::RecordSize(W[At]);
    if (Size <= 0) break;
    if ((W[At] & 0xFFFF) == TExecuteLine::cmdSound) {
      TQueuedSound S;
      S.SoundWord = W[At + 1];
      S.Emitter = ResolveHandle(W[At + 2]);
      S.X = LowHalf(W[At + 3]);
      S.Y = HighHalf(W[At + 3]);
      S.Loop = LowHalf(W[At + 4]);
      S.Restart = HighHalf(W[At + 4]);
      S.Extra = LowHalf(W[At + 5]);
      R.push_back(S);
    }
    At += Size;
  }
  return R;
}

class TScriptWorld {
 public:
  TScriptWorld() {
    test_world::ResetWorldGlobals();
    InstallScripts();
    InstallEffects();
    ResetScriptKernel();
    Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr, &Services);
    K = Kernel.get();
    Map = test_world::FurnishKernel(K);
    // Sound on: the executor asks the recorder.
    K->SoundState.SoundAvailable = true;
    K->SoundState.SoundEnabled = true;
    K->SoundRegistry = reinterpret_cast<TDXRegisterSound*>(&SoundRegistryStandIn);
  }
  ~TScriptWorld() {
    K->SoundRegistry = nullptr;
    test_world::TearDownWorld(Kernel);
    ResetScriptKernel();
  }
  TScriptWorld(const TScriptWorld&) = delete;
  TScriptWorld& operator=(const TScriptWorld&) = delete;

  // The class archive with these scripts in "Code_Unit" (name -> file bytes).
  void SetScripts(const std::map<std::string, std::string>& Files) {
    TGPResourceBuilder B;
    B.AddGroup("Code_Unit");
    for (const auto& [Name, Bytes] : Files) B.AddEntry("Code_Unit", Name, Bytes);
    Archive = std::make_unique<TGPResource>(std::make_unique<plat::TMemoryStream>(B.WriteToBytes()), plat::fmOpenRead,
                                            "memory");
    K->ClassArchive = Archive.get();
  }

  // A class of nation Key; with a script name it processes events from "<Script>.cpc".
  TGPGeneralObject* DefineClass(int32_t Key, const test_world::TClassShape& Shape, const std::string& Script = {}) {
    test_world::RegisterSlides(Shape);
    auto D = test_world::MakeDescription(Shape);
    if (!Script.empty()) {
      D->ProcessingEvents = true;
      D->MDName = Script + ".cpc";
    }
    return &K->NationByKey(Key)->Classes.Add(std::move(D));
  }

  TGPObject* Spawn(int32_t Key, int32_t IDClass, int32_t X, int32_t Y) {
    return K->NationByKey(Key)->SpawnObject(X, Y, IDClass, false, false);
  }
  void Play() { K->SetCondition(TConditionKernel::Playing); }
  void Tick(int32_t N = 1) {
    for (int32_t I = 0; I < N; ++I) K->Tick();
  }
  std::vector<std::string> Log() const { return LogLines; }
  void CaptureLog() {
    K->OnEventLog = [this](TGPKernel*, const std::string& Name, const std::string& Msg) {
      LogLines.push_back(Name + ": " + Msg);
    };
  }

  TRecordingServices Services;
  std::unique_ptr<TGPResource> Archive;
  std::unique_ptr<TGPKernel> Kernel;
  TGPKernel* K = nullptr;
  TGPMap* Map = nullptr;
  std::vector<std::string> LogLines;

 private:
  int SoundRegistryStandIn = 0;
};

}  // namespace script_test
