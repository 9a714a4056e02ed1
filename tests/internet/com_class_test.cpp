/*
 * Drives the internet library through its COM-style interface and checks what a client relies on:
 * record layouts, ownership of texts, object creation, status codes and fallback answers. The
 * record tests need no object. The others get a factory, create a game object from it, usually
 * call InitInternet and then compare the interface's answers with the state that all objects share
 * through LibraryState. Texts cross the interface as BSTR fields, so records filled by FromText or
 * by the library are released with FreeRecord.
 */
#include "internet/com_class.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "internet/files.h"
#include "internet/library_state.h"
#include "internet/proxy.h"
#include "internet/service_operations.h"
#include "internet/support/scoped_env.h"
#include "internet/update.h"
#include "internet/world_top_list.h"
#include "platform/files.h"
#include "shared/internet_game.h"
#include "tests/internet/support/top_list_fixture.h"

namespace {

using zvtest::TopListFixture;

// The records are the binary contract between the two deliverables.
TEST(InternetRecords, LayoutsMatchTheInterface) {
  // Sizes are written in pointer units so that one set of checks serves 32-bit and 64-bit builds.
  // TInternetSetup, for example, takes 10 * 8 + 8 = 88 bytes with 8-byte pointers and 48 with
  // 4-byte ones.
  constexpr size_t P = sizeof(void*);
  EXPECT_EQ(sizeof(BSTR), P);
  EXPECT_EQ(sizeof(TInternetSetup), 10 * P + 8);
  EXPECT_EQ(offsetof(TInternetSetup, Port), P);
  EXPECT_EQ(offsetof(TInternetSetup, TimeOut), P + 4);
  EXPECT_EQ(offsetof(TInternetSetup, Version), P + 8);
  EXPECT_EQ(offsetof(TInternetSetup, DownloadDir), 9 * P + 8);
  EXPECT_EQ(sizeof(TPlayer), 7 * P);
  EXPECT_EQ(offsetof(TPlayer, Subject), 6 * P);
  EXPECT_EQ(sizeof(TLocalTopListSetup), 14 * P);
  EXPECT_EQ(offsetof(TLocalTopListSetup, LevelExp), 13 * P);
  EXPECT_EQ(offsetof(TCurrentDownloadStatus, FileIndex), P);
  EXPECT_EQ(offsetof(TCurrentDownloadStatus, FilesDone), P + 24);
  // Alignment makes this offset irregular. With 8-byte pointers FilesDone starts at 32 and the
  // next pointer has to wait until 40; with 4-byte pointers FilesDone starts at 28 and Done
  // follows at 32 without a gap.
  EXPECT_EQ(offsetof(TCurrentDownloadStatus, Done), P == 8 ? 40u : 32u);
  EXPECT_EQ(sizeof(TCurrentDownloadStatus), P == 8 ? 56u : 40u);
  EXPECT_EQ(sizeof(TUpdateFilter), 10u);
  EXPECT_EQ(offsetof(TUpdateFilter, Paid), 8u);
}

TEST(InternetRecords, WideStringsCarryTheirLengthAndWindows1251Text) {
  BSTR s = BstrFromText("\xCF\xF0\xE8\xE2\xE5\xF2 a\0b");  // "Привет a", cut at the zero
  EXPECT_EQ(SysStringLen(s), 8u);
  EXPECT_EQ(s[0], u'\u041F');
  // The terminator sits just past the counted characters and is not part of the length.
  EXPECT_EQ(s[8], u'\0');
  EXPECT_EQ(TextFromBstr(s), "\xCF\xF0\xE8\xE2\xE5\xF2 a");
  SysFreeString(s);
  const char16_t inner[] = {u'a', u'\0', u'b'};
  BSTR z = SysAllocStringLen(inner, 3);  // a counted string may hold zeros
  EXPECT_EQ(SysStringLen(z), 3u);
  // The expected string needs its explicit length, because a plain literal would end at the inner
  // zero.
  EXPECT_EQ(TextFromBstr(z), std::string("a\0b", 3));
  SysFreeString(z);
  // A null BSTR is a valid empty string, so both helpers must accept it.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(TextFromBstr(nullptr), "");
}

TEST(InternetRecords, CopyAndFreeOwnEveryText) {
  TPlayer a;
  AssignBstr(a.Name, "Ann");
  AssignBstr(a.Subject, "Set");
  TPlayer b;
  // The target already holds a text, which shows that CopyRecord replaces old contents and does
  // not only fill empty fields.
  AssignBstr(b.Name, "old");
  CopyRecord(a, b);
  // Different pointers mean that each record has its own allocation. If they shared one, the two
  // FreeRecord calls below would free it twice.
  EXPECT_NE(a.Name, b.Name);
  EXPECT_EQ(TextFromBstr(b.Name), "Ann");
  EXPECT_EQ(TextFromBstr(b.Subject), "Set");
  EXPECT_EQ(b.Date, nullptr);
  FreeRecord(a);
  FreeRecord(b);
  // Freeing also resets the fields to null, so no dangling pointer stays in the record.
  EXPECT_EQ(b.Name, nullptr);
}

// Gets the game object as a client does, through the class object and then CreateInstance.
// InitInternet is left to the tests, because some of them check behaviour before it or must
// prepare the registry first.
class InternetGameClass : public TopListFixture {
 protected:
  void SetUp() override {
    TopListFixture::SetUp();
    ASSERT_EQ(GetInternetGameClassObject(CLSID_InternetGame, plat::IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory_)),
              plat::S_OK);
    ASSERT_EQ(
        factory_->CreateInstance(nullptr, IID_IInternetGame, reinterpret_cast<void**>(&game_)),
        plat::S_OK);
  }
  void TearDown() override {
    // The pointer is still null when SetUp stopped at an earlier assertion.
    if (game_) game_->Release();
    TopListFixture::TearDown();
  }
  std::string Version() {
    BSTR v = nullptr;
    EXPECT_EQ(game_->GetVersion(&v), plat::S_OK);
    std::string s = TextFromBstr(v);
    // GetVersion hands the text over to the caller, who has to free it.
    SysFreeString(v);
    return s;
  }
  void SetSetup(const TInternetSetupText& t) {
    TInternetSetup r;
    FromText(t, r);
    game_->SetInternetSetup(r);
    // The texts are freed right after the call, and GetInternetSetup must still return them later,
    // so the library cannot keep the caller's pointers.
    FreeRecord(r);
  }

  plat::IClassFactory* factory_ = nullptr;
  IInternetGame* game_ = nullptr;
};

TEST_F(InternetGameClass, TheFactoryServesOnlyItsClassAndInterface) {
  // A non-null start value shows that a refused request clears the output pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetInternetGameClassObject(IID_IInternetGame, plat::IID_IClassFactory, &p),
            plat::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  // A non-null first argument asks for aggregation, which this class refuses whatever interface is
  // wanted.
  EXPECT_EQ(factory_->CreateInstance(game_, IID_IInternetGame, &p), plat::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IErrorInfo, &p), plat::E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  plat::IUnknown* unknown = nullptr;
  ASSERT_EQ(game_->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(&unknown)),
            plat::S_OK);
  // COM identifies an object by its IUnknown pointer. QueryInterface also added a reference, which
  // the Release below gives back.
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(game_));
  unknown->Release();
  // Every creation request makes its own object, all sharing the library's state.
  IInternetGame* other = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IInternetGame, reinterpret_cast<void**>(&other)),
            plat::S_OK);
  EXPECT_NE(other, game_);
  // The count is compared with its own earlier value, so the check does not depend on how many
  // objects are alive elsewhere.
  const int32_t live = TInternetGame::LiveObjects();
  other->Release();
  EXPECT_EQ(TInternetGame::LiveObjects(), live - 1);
}

TEST_F(InternetGameClass, VersionIsAnsweredBeforeAndAfterInit) {
  EXPECT_EQ(Version(), "1.1");
  WordBool ok = kWordTrue;
  EXPECT_EQ(game_->InitInternet(&ok), plat::S_OK);
  EXPECT_EQ(Version(), "1.1");
  game_->DoneInternet();
}

TEST_F(InternetGameClass, APlainLinuxMachineInitialisesWithoutAProxy) {
  zvtest::ScopedEnv env(zvtest::ScopedEnv::WithoutProxy());
  WordBool ok = kWordFalse;
  ASSERT_EQ(game_->InitInternet(&ok), plat::S_OK);
  EXPECT_EQ(ok, kWordTrue);  // the store has no Windows Internet Settings, nor needs them
  EXPECT_TRUE(LibraryState().Initialized);
  EXPECT_FALSE(ServicesTopList()->UseProxy);
  EXPECT_FALSE(ServicesUpdateSession()->UseProxy);
  game_->DoneInternet();
}

TEST_F(InternetGameClass, WithBrokenProxySettingsTheServicesAnswerNotInitialised) {
  {
    // The inner block closes the registry object before InitInternet reads the settings.
    plat::Registry reg;
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kInternetSettingsKey, true));
    reg.WriteInteger("ProxyEnable", 1);  // switched on without a server
  }
  WordBool ok = kWordTrue;
  ASSERT_EQ(game_->InitInternet(&ok), plat::S_OK);
  // Failed initialisation is reported through the flag while the status stays S_OK, so a caller
  // has to look at both.
  EXPECT_EQ(ok, kWordFalse);
  EXPECT_FALSE(LibraryState().Initialized);
  WordBool connected = kWordTrue;
  EXPECT_EQ(game_->CheckConnection(&connected), plat::S_OK);
  EXPECT_EQ(connected, kWordFalse);
  int32_t n = 7;
  EXPECT_EQ(game_->CheckUpdates(&n), plat::S_OK);
  EXPECT_EQ(n, -1);
  // Fallback values differ by call: this one answers 0 files, where CheckUpdates and the score
  // calls answer -1.
  EXPECT_EQ(game_->DownloadUpdates(kWordTrue, &n), plat::S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(game_->GetTopListLastScore(&n), plat::S_OK);
  EXPECT_EQ(n, -1);
  BSTR titles = BstrFromText("A");
  EXPECT_EQ(game_->DownloadSelected(titles, &n), plat::S_OK);
  EXPECT_EQ(n, -1);
  SysFreeString(titles);
  TPlayer player;
  EXPECT_EQ(game_->SendToTopList(player, &n), plat::S_OK);
  EXPECT_EQ(n, -1);

  // The local list keeps working.
  TLocalTopListSetup setup;
  FromText(Setup(), setup);
  game_->SetLocalTopListSetup(setup);
  FreeRecord(setup);
  TPlayer entry;
  FromText(Player("Ann", "120"), entry);
  game_->AddToLocalTopList(entry);
  FreeRecord(entry);
  game_->ShowLocalTopList();
  // opened_ collects the pages the library asks to open, so the test can count them.
  EXPECT_EQ(opened_.size(), 1u);
  int32_t count = 0;
  EXPECT_EQ(game_->GetLocalTopListCount(&count), plat::S_OK);
  EXPECT_EQ(count, 1);
  TPlayer leader;
  WordBool found = kWordFalse;
  EXPECT_EQ(game_->GetLocalTopListLeader(&leader, &found), plat::S_OK);
  EXPECT_EQ(found, kWordTrue);
  EXPECT_EQ(TextFromBstr(leader.Name), "Ann");
  EXPECT_EQ(TextFromBstr(leader.Subject), "");
  FreeRecord(leader);
  game_->DoneInternet();
}

TEST_F(InternetGameClass, InitGivesTheDefaultSetup) {
  WordBool ok = kWordFalse;
  ASSERT_EQ(game_->InitInternet(&ok), plat::S_OK);
  TInternetSetup r;
  game_->GetInternetSetup(r);
  const TInternetSetupText s = ToText(r);
  FreeRecord(r);
  EXPECT_FALSE(s.Host.empty());
  EXPECT_EQ(s.Port, 80);
  EXPECT_EQ(s.TimeOut, 5000);
  EXPECT_EQ(s.Version, "1.00");
  EXPECT_EQ(s.LangID, "0409");
  EXPECT_EQ(s.Product, "zarvelune");
  EXPECT_EQ(s.AppName, "");
  EXPECT_EQ(s.RegistryKey, "SOFTWARE\\Morvaste\\zarvelune");
  EXPECT_EQ(s.GetLastScript, "cgi-bin/get_last.pl");
  EXPECT_EQ(s.SetNewScript, "cgi-bin/set_new.pl");
  EXPECT_EQ(s.UpdateScript, "cgi-bin/get_updt.pl");
  // Per user, not the shared temporary folder where anyone may plant a link.
  EXPECT_EQ(s.DownloadDir, DefaultDownloadDir());
  // A search backwards from position 0 can match only at the start, so a result of 0 means that
  // the folder lies under the user's cache directory.
  EXPECT_EQ(s.DownloadDir.rfind(plat::UserCacheDir(), 0), 0u)
      << s.DownloadDir;
  EXPECT_EQ(LibraryState().LangCode, "eng");
  EXPECT_EQ(LibraryState().TopListKey, "SOFTWARE\\Morvaste\\zarvelune");
  game_->DoneInternet();
}

TEST_F(InternetGameClass, TheSetupIsReturnedAsGivenAndNormalisedForUse) {
  TInternetSetupText s;
  s.Host = "WWW.EXAMPLE.ORG";
  s.DownloadDir = (dir_ / "down").string();
  // Exactly one trailing backslash is removed and a leading one is kept. A key ending in two
  // backslashes therefore still ends in one, and an empty key stays empty.
  struct Case {
    const char* key;
    const char* topListKey;
  } keys[] = {{"\\SOFTWARE\\A\\B\\", "\\SOFTWARE\\A\\B"},
              {"SOFTWARE\\A\\B", "SOFTWARE\\A\\B"},
              {"SOFTWARE\\A\\\\", "SOFTWARE\\A\\"},
              {"", ""}};
  for (const Case& c : keys) {
    s.RegistryKey = c.key;
    SetSetup(s);
    EXPECT_EQ(LibraryState().TopListKey, c.topListKey) << c.key;
  }
  // The comparison is case-sensitive: "040C" gives "fr", while "040c" falls back to "eng" like an
  // empty id.
  struct Lang {
    const char* id;
    const char* code;
  } langs[] = {{"0419", "rus"}, {"0407", "grm"}, {"040C", "fr"},
               {"040c", "eng"}, {"0409", "eng"}, {"", "eng"}};
  for (const Lang& l : langs) {
    s.LangID = l.id;
    SetSetup(s);
    EXPECT_EQ(LibraryState().LangCode, l.code) << l.id;
  }
  TInternetSetup r;
  game_->GetInternetSetup(r);
  EXPECT_EQ(TextFromBstr(r.Host), "WWW.EXAMPLE.ORG");
  FreeRecord(r);
}

TEST_F(InternetGameClass, AFailedStatusCarriesItsMessage) {
  WordBool found = kWordTrue;
  // The null record pointer is a deliberate way to get a failing status. InternetCheck then turns
  // it into an exception whose message comes from the error information.
  const plat::HRESULT hr = game_->GetLocalTopListLeader(nullptr, &found);
  EXPECT_TRUE(plat::FAILED(hr));
  try {
    InternetCheck(game_, hr);
    ADD_FAILURE() << "no error raised";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "Invalid pointer");
    EXPECT_STREQ(e.ClassName(), "EOleException");
  }
  EXPECT_NO_THROW(InternetCheck(game_, plat::S_OK));
  // A successful call clears the error information.
  int32_t count = 0;
  EXPECT_EQ(game_->GetLocalTopListCount(&count), plat::S_OK);
  void* info = nullptr;
  // Asking the object for IErrorInfo shows whether it still holds details of a failure.
  // InternetCheck has to throw on a failing status even when there are none.
  EXPECT_EQ(game_->QueryInterface(IID_IErrorInfo, &info), plat::E_NOINTERFACE);
  EXPECT_THROW(InternetCheck(game_, plat::E_FAIL), EOleException);
}

TEST_F(InternetGameClass, StatusOperationsWithFallbacksNeverFail) {
  int32_t score = -3;
  EXPECT_EQ(game_->GetLocalLastScore(&score), plat::S_OK);
  EXPECT_EQ(score, 0);
  WordBool result = kWordTrue;
  // With nothing stored the last score reads as 0, and a score must exceed it to enter the list,
  // so 0 is refused.
  EXPECT_EQ(game_->IsLocalTopListScore(0, &result), plat::S_OK);
  EXPECT_EQ(result, kWordFalse);
  TPlayer p;
  // The old name must be gone after a failed lookup, or a caller that ignores the flag would show
  // another player's data.
  AssignBstr(p.Name, "stale");
  WordBool found = kWordTrue;
  EXPECT_EQ(game_->GetLocalTopListPlayer(0, &p, &found), plat::S_OK);
  EXPECT_EQ(found, kWordFalse);
  EXPECT_EQ(TextFromBstr(p.Name), "");
  FreeRecord(p);
}

}  // namespace
