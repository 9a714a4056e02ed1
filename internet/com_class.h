// The COM shell of the internet library: TInternetGame (the one class, InternetGame, behind
// IInternetGame), its class factory, the error information of failed status operations, the
// library set-up operations (InitInternet, DoneInternet, Get/SetInternetSetup with the apply
// step), and the registration of the class in the registry store. Objects hold no state of
// their own; everything lives in LibraryState().
// Units: shared/internet_game, internet/library_state, internet/local_top_list,
// internet/service_operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "internet/library_state.h"
#include "shared/internet_game.h"

inline constexpr const char* kInternetGameClassName = "InternetGame";
inline constexpr const char* kInternetGameDescription = "Morvaste Internet DLL";
inline constexpr const char* kInternetGameProgID = "Telvanet3.InternetGame";
inline constexpr const char* kTypeLibName = "Telvanet3";
inline constexpr const char* kTypeLibDoc = "Telvanet3 Library";
// {DFFFC5CF-CB60-4D73-8BD5-D1A4600F6BF9}
inline constexpr plat::GUID LIBID_Telvanet3 = {
    0xDFFFC5CF, 0xCB60, 0x4D73, {0x8B, 0xD5, 0xD1, 0xA4, 0x60, 0x0F, 0x6B, 0xF9}};
inline constexpr const char* kLibraryVersion = "1.1";

// The defaults of a fresh setup (and LangCode := "eng").
TInternetSetupText DefaultInternetSetup();
// The language code of a Windows language id, compared exactly.
std::string LangCodeOf(const std::string& langID);
// Normalises the setup into the library state and hands it to the service components.
void ApplyInternetSetup(const TInternetSetupText& setup);

class TInternetGame final : public IInternetGame {
 public:
  TInternetGame();
  TInternetGame(const TInternetGame&) = delete;
  TInternetGame& operator=(const TInternetGame&) = delete;

  // Live objects and server locks, for DllCanUnloadNow.
  static int32_t LiveObjects();

  plat::HRESULT QueryInterface(const plat::IID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  plat::HRESULT InitInternet(WordBool* ok) override;
  void DoneInternet() override;
  void GetInternetSetup(TInternetSetup& setup) override;
  void SetInternetSetup(const TInternetSetup& setup) override;
  plat::HRESULT GetVersion(BSTR* version) override;
  plat::HRESULT CheckConnection(WordBool* ok) override;
  plat::HRESULT GetTopListLastScore(int32_t* score) override;
  plat::HRESULT SendToTopList(TPlayer player, int32_t* result) override;
  void ShowTopList() override;
  plat::HRESULT CheckUpdates(int32_t* count) override;
  plat::HRESULT GetUpdateList(BSTR* text, TUpdateFilter filter, int32_t* count) override;
  plat::HRESULT DownloadUpdates(WordBool hideInstalled, int32_t* filesDone) override;
  plat::HRESULT DownloadSelected(const BSTR titles, int32_t* filesDone) override;
  void GetDownloadStatus(TCurrentDownloadStatus& status) override;
  void CancelDownload(WordBool cancel) override;
  void LoadExistsList(const BSTR fileName) override;
  void AddExistsComponent(const BSTR component, const BSTR version) override;
  void GetExistsList(BSTR* components, BSTR* versions) override;
  void GetLocalTopListSetup(TLocalTopListSetup& setup) override;
  void SetLocalTopListSetup(const TLocalTopListSetup& setup) override;
  plat::HRESULT GetLocalLastScore(int32_t* score) override;
  void AddToLocalTopList(const TPlayer& player) override;
  void MakeLocalTopListPage() override;
  void ShowLocalTopList() override;
  plat::HRESULT GetLocalTopListLeader(TPlayer* player, WordBool* found) override;
  plat::HRESULT IsLocalTopListScore(int32_t score, WordBool* result) override;
  plat::HRESULT GetLocalTopListCount(int32_t* count) override;
  plat::HRESULT GetLocalTopListPlayer(int32_t index, TPlayer* player, WordBool* found) override;

 private:
  ~TInternetGame();
  std::atomic<uint32_t> refs_{1};
};

// The class factory of TInternetGame (one static object per library).
plat::IClassFactory& InternetGameFactory();
// DllGetClassObject's work.
plat::HRESULT GetInternetGameClassObject(const plat::CLSID& clsid, const plat::IID& iid,
                                         void** object);
// Writes (or removes) the class, programmatic id and type library keys under
// HKEY_CLASSES_ROOT; `libraryPath` is the absolute path of the module.
plat::HRESULT RegisterInternetGame(const std::string& libraryPath);
plat::HRESULT UnregisterInternetGame();
