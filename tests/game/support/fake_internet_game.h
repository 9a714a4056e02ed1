// An IInternetGame that answers as a test sets it up and records what the game asked: for
// the game's side of the boundary where no service can run (the live module has its own
// tests through the activation).
#pragma once

#include <string>
#include <vector>

#include "shared/internet_game.h"

namespace zvtest {

// Plays the internet service from memory: setup calls and added players are copied into fields for
// the test to inspect, and the replies come from other fields the test fills in first. Nothing
// reaches a network, a browser or a disk. Strings cross the boundary as BSTRs, so incoming ones
// are converted to plain text at once, and outgoing records are released before they are filled.
// Calls without a matching field give a fixed answer or do nothing.
class FakeInternetGame : public IInternetGame {
 public:
  // What the game gave.
  std::string SetupLangID, SetupProduct, SetupAppName, SetupRegistryKey, SetupDownloadDir, SetupVersion, SetupHost;
  int32_t SetupPort = 0;
  std::string TopHtmlDir, TopMedalsDir, TopTemplateDir, TopMaxCount, TopFileName, TopImgHeight, TopMedalWidth,
      TopRanksExp;
  std::vector<TPlayer> Added;  // copies, freed by the fake
  int32_t PagesShown = 0;
  int32_t DoneCalls = 0;
  // Starts at 1 for the creator's own reference.
  int32_t References = 1;
  // How it answers.
  bool Connected = true;
  // Returned by both CheckUpdates and GetUpdateList. It is not derived from UpdateList, so a test
  // that changes one has to change the other to keep them in step.
  int32_t UpdateCount = 1;
  std::string UpdateList = "Level pack\r\n";
  bool Qualifies = true;
  bool ShowThrows = false;
  std::string DoneFiles = "Pack.run\r\n";
  bool HasLeader = false;
  std::string LeaderName, LeaderScore;

  // The copied players own their strings, which the vector alone would not release.
  ~FakeInternetGame() {
    for (TPlayer& p : Added) FreeRecord(p);
  }

  plat::HRESULT QueryInterface(const plat::IID&, void** object) override {
    *object = nullptr;
    return plat::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++References); }
  // Reaching zero does not delete the object: its lifetime belongs to the test, which can still
  // read the fields after the game has let go.
  uint32_t Release() override { return static_cast<uint32_t>(--References); }

  plat::HRESULT InitInternet(WordBool* ok) override {
    *ok = kWordTrue;
    return plat::S_OK;
  }
  void DoneInternet() override { ++DoneCalls; }
  void GetInternetSetup(TInternetSetup& setup) override {
    // The caller's record may already hold strings, and overwriting their pointers would leak
    // them. The record must therefore be initialized before the call.
    FreeRecord(setup);
    setup.Host = BstrFromText("library.default");
    setup.Port = 80;
  }
  void SetInternetSetup(const TInternetSetup& s) override {
    // Copied as text, so the values outlast the caller's BSTRs.
    SetupLangID = TextFromBstr(s.LangID);
    SetupProduct = TextFromBstr(s.Product);
    SetupAppName = TextFromBstr(s.AppName);
    SetupRegistryKey = TextFromBstr(s.RegistryKey);
    SetupDownloadDir = TextFromBstr(s.DownloadDir);
    SetupVersion = TextFromBstr(s.Version);
    SetupHost = TextFromBstr(s.Host);
    SetupPort = s.Port;
  }
  plat::HRESULT GetVersion(BSTR* version) override {
    *version = BstrFromText("3.0");
    return plat::S_OK;
  }
  plat::HRESULT CheckConnection(WordBool* ok) override {
    *ok = ToWordBool(Connected);
    return plat::S_OK;
  }
  plat::HRESULT GetTopListLastScore(int32_t* score) override {
    *score = 0;
    return plat::S_OK;
  }
  // The player is neither recorded nor added to the local list.
  plat::HRESULT SendToTopList(TPlayer, int32_t* result) override {
    *result = 0;
    return plat::S_OK;
  }
  void ShowTopList() override {}
  plat::HRESULT CheckUpdates(int32_t* count) override {
    *count = UpdateCount;
    return plat::S_OK;
  }
  // The filter is ignored: each call gives the same text in a new BSTR, which the caller has to
  // free.
  plat::HRESULT GetUpdateList(BSTR* text, TUpdateFilter, int32_t* count) override {
    *text = BstrFromText(UpdateList);
    *count = UpdateCount;
    return plat::S_OK;
  }
  plat::HRESULT DownloadUpdates(WordBool, int32_t* filesDone) override {
    *filesDone = 1;
    return plat::S_OK;
  }
  plat::HRESULT DownloadSelected(const BSTR, int32_t* filesDone) override {
    *filesDone = 0;
    return plat::S_OK;
  }
  void GetDownloadStatus(TCurrentDownloadStatus& status) override {
    FreeRecord(status);
    status.Done = BstrFromText(DoneFiles);
    // Equal counts make the download look finished. They stay at 1 however many lines DoneFiles
    // has.
    status.FileCount = status.FilesDone = 1;
  }
  void CancelDownload(WordBool) override {}
  void LoadExistsList(const BSTR) override {}
  void AddExistsComponent(const BSTR, const BSTR) override {}
  // A null BSTR stands for an empty string, so both lists come back empty.
  void GetExistsList(BSTR* components, BSTR* versions) override {
    *components = nullptr;
    *versions = nullptr;
  }
  void GetLocalTopListSetup(TLocalTopListSetup& setup) override { FreeRecord(setup); }
  void SetLocalTopListSetup(const TLocalTopListSetup& s) override {
    TopHtmlDir = TextFromBstr(s.HTMLDir);
    TopMedalsDir = TextFromBstr(s.MedalsDir);
    TopTemplateDir = TextFromBstr(s.TemplateDir);
    TopMaxCount = TextFromBstr(s.MaxCount);
    TopFileName = TextFromBstr(s.FileName);
    TopImgHeight = TextFromBstr(s.ImgHeight);
    TopMedalWidth = TextFromBstr(s.MedalWidth);
    TopRanksExp = TextFromBstr(s.RanksExp);
  }
  plat::HRESULT GetLocalLastScore(int32_t* score) override {
    *score = 0;
    return plat::S_OK;
  }
  void AddToLocalTopList(const TPlayer& player) override {
    // The empty record must be in the vector first, so that CopyRecord fills the element the
    // destructor will later free.
    Added.emplace_back();
    CopyRecord(player, Added.back());
  }
  void MakeLocalTopListPage() override {}
  void ShowLocalTopList() override {
    // Counted before the throw, so a failed attempt to show the page is counted too.
    ++PagesShown;
    if (ShowThrows) throw plat::Exception("no browser");
  }
  plat::HRESULT GetLocalTopListLeader(TPlayer* player, WordBool* found) override {
    // Released even when there is no leader, so the caller can't mistake an earlier player's
    // strings for an answer.
    FreeRecord(*player);
    *found = ToWordBool(HasLeader);
    if (HasLeader) {
      player->Name = BstrFromText(LeaderName);
      player->Score = BstrFromText(LeaderScore);
    }
    return plat::S_OK;
  }
  // The score plays no part; Qualifies alone decides.
  plat::HRESULT IsLocalTopListScore(int32_t, WordBool* result) override {
    *result = ToWordBool(Qualifies);
    return plat::S_OK;
  }
  plat::HRESULT GetLocalTopListCount(int32_t* count) override {
    *count = static_cast<int32_t>(Added.size());
    return plat::S_OK;
  }
  // Finds no player at any index, even though the count follows Added: after one AddToLocalTopList
  // the count is 1, and asking for a player still gives kWordFalse. Tests read the players from
  // Added instead.
  plat::HRESULT GetLocalTopListPlayer(int32_t, TPlayer* player, WordBool* found) override {
    FreeRecord(*player);
    *found = kWordFalse;
    return plat::S_OK;
  }
};

}  // namespace zvtest
