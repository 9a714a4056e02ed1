/*
 * Offers the internet game library as a COM class, with its factory, error information and
 * registry entries. GetInternetGameClassObject hands out the factory, whose CreateInstance makes a
 * TInternetGame; its methods convert the COM types and forward to the service and local top-list
 * functions. Setup and state sit in LibraryState, shared by all instances. Operations returning a
 * status run through Guarded, which turns exceptions into failure codes and keeps the message for
 * QueryInterface to hand out. InitInternet comes first, as several network calls give only their
 * default answer until it has succeeded.
 */
#include "internet/com_class.h"

#include <new>

#include "internet/files.h"
#include "internet/local_top_list.h"
#include "internet/service_host.h"
#include "internet/service_operations.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace {

// LiveObjects returns the sum of these two counts, so a living object and a LockServer call both
// keep it above zero. The static factory is not counted.
std::atomic<int32_t> g_liveObjects{0};
std::atomic<int32_t> g_serverLocks{0};
// The message of the last failed status operation (the library's error information).
std::string g_lastError;

// The error information object handed out by QueryInterface(IID_IErrorInfo).
class TErrorInfo final : public IErrorInfo {
 public:
  explicit TErrorInfo(std::string description) : description_(std::move(description)) {
    ++g_liveObjects;
  }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** object) override {
    if (!object) return plat::E_POINTER;
    if (iid == plat::IID_IUnknown || iid == IID_IErrorInfo) {
      *object = static_cast<IErrorInfo*>(this);
      AddRef();
      return plat::S_OK;
    }
    *object = nullptr;
    return plat::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const uint32_t r = --refs_;
    if (r == 0) {
      --g_liveObjects;
      delete this;
    }
    return r;
  }
  plat::HRESULT GetGUID(plat::GUID* guid) override {
    if (!guid) return plat::E_POINTER;
    *guid = IID_IInternetGame;
    return plat::S_OK;
  }
  plat::HRESULT GetSource(BSTR* source) override { return Text(source, kInternetGameProgID); }
  plat::HRESULT GetDescription(BSTR* d) override { return Text(d, description_); }
  plat::HRESULT GetHelpFile(BSTR* helpFile) override { return Text(helpFile, ""); }
  plat::HRESULT GetHelpContext(uint32_t* context) override {
    if (!context) return plat::E_POINTER;
    *context = 0;
    return plat::S_OK;
  }

 private:
  ~TErrorInfo() = default;
  // Serves the text getters: the out pointer is cleared first, so a failure leaves null behind. A
  // text handed out belongs to the caller, who frees it, as COM requires.
  static plat::HRESULT Text(BSTR* out, const std::string& text) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    try {
      *out = BstrFromText(text);
    } catch (const plat::Exception&) {
      *out = nullptr;
      return plat::E_OUTOFMEMORY;
    }
    return plat::S_OK;
  }
  // Born with one reference, which TInternetGame::QueryInterface passes straight to its caller
  // without an AddRef.
  std::atomic<uint32_t> refs_{1};
  std::string description_;
};

// Runs a status operation: an error becomes a failure status whose message is kept.
template <typename F>
plat::HRESULT Guarded(F&& body) {
  // The std::exception handler must stay last, since it would also catch bad_alloc. Success clears
  // the old message, so the error information describes the latest guarded call, whichever
  // instance made it.
  try {
    body();
    g_lastError.clear();
    return plat::S_OK;
  } catch (const std::bad_alloc&) {
    g_lastError = "Out of memory";
    return plat::E_OUTOFMEMORY;
  } catch (const plat::Exception& e) {
    g_lastError = e.Message();
    return plat::E_UNEXPECTED;
  } catch (const std::exception& e) {
    g_lastError = e.what();
    return plat::E_UNEXPECTED;
  }
}

// A null out pointer throws, which Guarded reports as E_UNEXPECTED. Storing a default first
// therefore also checks the pointer before a service is asked.
template <typename T>
void Put(T* out, T value) {
  if (!out) throw plat::Exception("Invalid pointer");
  *out = value;
}

void PutText(BSTR* out, const std::string& text) {
  if (!out) throw plat::Exception("Invalid pointer");
  AssignBstr(*out, text);
}

// Makes the TInternetGame objects. QueryInterface takes no reference because the counts are fixed
// at 2 and 1, and neither call destroys the one static instance.
class TInternetGameFactory final : public plat::IClassFactory {
 public:
  plat::HRESULT QueryInterface(const plat::IID& iid, void** object) override {
    if (!object) return plat::E_POINTER;
    if (iid == plat::IID_IUnknown || iid == plat::IID_IClassFactory) {
      *object = static_cast<plat::IClassFactory*>(this);
      return plat::S_OK;
    }
    *object = nullptr;
    return plat::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }  // one static object for the library's life
  uint32_t Release() override { return 1; }
  plat::HRESULT CreateInstance(plat::IUnknown* outer, const plat::IID& iid,
                               void** object) override {
    if (!object) return plat::E_POINTER;
    *object = nullptr;
    // Being made as the inner part of another COM object is refused.
    if (outer) return plat::CLASS_E_NOAGGREGATION;
    TInternetGame* game = new (std::nothrow) TInternetGame;
    if (!game) return plat::E_OUTOFMEMORY;
    // A successful QueryInterface adds the caller's reference, and the Release below drops the one
    // from creation. If the interface is refused, that same Release destroys the object.
    const plat::HRESULT hr = game->QueryInterface(iid, object);
    game->Release();
    return hr;
  }
  plat::HRESULT LockServer(int32_t lock) override {
    if (lock)
      ++g_serverLocks;
    else
      --g_serverLocks;
    return plat::S_OK;
  }
};

}  // namespace

TInternetSetupText DefaultInternetSetup() {
  TInternetSetupText s;
  s.Host = ServiceHost();
  s.Port = 80;
  s.TimeOut = 5000;
  s.Version = "1.00";
  s.LangID = "0409";
  s.Product = "zarvelune";
  s.RegistryKey = "SOFTWARE\\Morvaste\\" + s.Product;
  s.GetLastScript = "cgi-bin/get_last.pl";
  s.SetNewScript = "cgi-bin/set_new.pl";
  s.UpdateScript = "cgi-bin/get_updt.pl";
  s.DownloadDir = DefaultDownloadDir();
  // This changes the shared state, not the returned setup; "eng" is what LangCodeOf gives for
  // "0409".
  LibraryState().LangCode = "eng";
  return s;
}

// The match is exact, upper-case hex digit included: "040C" gives "fr", and an id that is not
// listed gives "eng".
std::string LangCodeOf(const std::string& langID) {
  if (langID == "0419") return "rus";
  if (langID == "0407") return "grm";
  if (langID == "040C") return "fr";
  return "eng";
}

// LangCode is worked out first because ServicesApplySetup takes it. One trailing backslash is
// dropped for TopListKey, so "A\B\" becomes "A\B", while the services get the setup with its key
// unchanged.
void ApplyInternetSetup(const TInternetSetupText& setup) {
  TLibraryState& state = LibraryState();
  std::string key = setup.RegistryKey;
  if (!key.empty() && key.back() == '\\') key.pop_back();
  state.LangCode = LangCodeOf(setup.LangID);
  ServicesApplySetup(setup, state.LangCode);
  state.TopListKey = key;
}

TInternetGame::TInternetGame() { ++g_liveObjects; }
TInternetGame::~TInternetGame() { --g_liveObjects; }

int32_t TInternetGame::LiveObjects() { return g_liveObjects.load() + g_serverLocks.load(); }

plat::HRESULT TInternetGame::QueryInterface(const plat::IID& iid, void** object) {
  if (!object) return plat::E_POINTER;
  if (iid == plat::IID_IUnknown || iid == IID_IInternetGame) {
    *object = static_cast<IInternetGame*>(this);
    AddRef();
    return plat::S_OK;
  }
  // Error information is offered only while a message is kept. It is a separate object with its
  // own count and its own copy of the text, so later calls do not change what a caller already
  // holds.
  if (iid == IID_IErrorInfo && !g_lastError.empty()) {
    *object = static_cast<IErrorInfo*>(new (std::nothrow) TErrorInfo(g_lastError));
    return *object ? plat::S_OK : plat::E_OUTOFMEMORY;
  }
  *object = nullptr;
  return plat::E_NOINTERFACE;
}

uint32_t TInternetGame::AddRef() { return ++refs_; }

uint32_t TInternetGame::Release() {
  const uint32_t r = --refs_;
  if (r == 0) delete this;
  return r;
}

// The defaults are stored before ServicesCreate runs, and the setup is applied afterwards even
// when it returns false. Its result becomes Initialized, the switch that the network calls test.
plat::HRESULT TInternetGame::InitInternet(WordBool* ok) {
  return Guarded([&] {
    TLibraryState& state = LibraryState();
    state.CurrentSetup = DefaultInternetSetup();
    const bool read = ServicesCreate();
    Put(ok, ToWordBool(read));
    state.Initialized = read;
    ApplyInternetSetup(state.CurrentSetup);
  });
}

void TInternetGame::DoneInternet() { ServicesFree(); }

void TInternetGame::GetInternetSetup(TInternetSetup& setup) {
  FromText(LibraryState().CurrentSetup, setup);
}

// The setup is stored before it is applied, so GetInternetSetup returns the values set here.
void TInternetGame::SetInternetSetup(const TInternetSetup& setup) {
  TLibraryState& state = LibraryState();
  state.CurrentSetup = ToText(setup);
  ApplyInternetSetup(state.CurrentSetup);
}

plat::HRESULT TInternetGame::GetVersion(BSTR* version) {
  return Guarded([&] { PutText(version, kLibraryVersion); });
}

// The answer is false from the start, so an uninitialised library or a service that throws still
// leaves a defined result.
plat::HRESULT TInternetGame::CheckConnection(WordBool* ok) {
  return Guarded([&] {
    Put(ok, kWordFalse);
    if (LibraryState().Initialized) Put(ok, ToWordBool(ServiceCheckConnection()));
  });
}

// -1 stays in place when the library is not initialised or the service throws. In the first case
// the status is still S_OK, so callers must look at the value too.
plat::HRESULT TInternetGame::GetTopListLastScore(int32_t* score) {
  return Guarded([&] {
    Put(score, -1);
    if (LibraryState().Initialized) Put(score, ServiceGetTopListLastScore());
  });
}

plat::HRESULT TInternetGame::SendToTopList(TPlayer player, int32_t* result) {
  return Guarded([&] {
    Put(result, -1);
    if (LibraryState().Initialized) Put(result, ServiceSendToTopList(ToText(player)));
  });
}

void TInternetGame::ShowTopList() { ServiceShowTopList(); }

plat::HRESULT TInternetGame::CheckUpdates(int32_t* count) {
  return Guarded([&] {
    Put(count, -1);
    if (LibraryState().Initialized) Put(count, ServiceCheckUpdates());
  });
}

// Does not look at Initialized. Titles and count come from one service call, so they describe the
// same list.
plat::HRESULT TInternetGame::GetUpdateList(BSTR* text, TUpdateFilter filter, int32_t* count) {
  return Guarded([&] {
    int32_t n = 0;
    const std::string titles = ServiceGetUpdateList(filter, n);
    PutText(text, titles);
    Put(count, n);
  });
}

// An uninitialised library gives S_OK with 0 files, so the success code alone proves no download;
// the update dialog compares the file counts as well.
plat::HRESULT TInternetGame::DownloadUpdates(WordBool hideInstalled, int32_t* filesDone) {
  return Guarded([&] {
    Put(filesDone, 0);
    if (LibraryState().Initialized)
      Put(filesDone, ServiceDownloadUpdates(FromWordBool(hideInstalled)));
  });
}

// Unlike DownloadUpdates this starts from -1, which tells a download that never ran from one that
// finished no file.
plat::HRESULT TInternetGame::DownloadSelected(const BSTR titles, int32_t* filesDone) {
  return Guarded([&] {
    Put(filesDone, -1);
    if (LibraryState().Initialized)
      Put(filesDone, ServiceDownloadSelected(TextFromBstr(titles)));
  });
}

// Polled by the update dialog while DownloadUpdates is still blocking. It stays outside Guarded,
// so polling leaves the kept error message alone.
void TInternetGame::GetDownloadStatus(TCurrentDownloadStatus& status) {
  ServiceGetDownloadStatus(status);
}

void TInternetGame::CancelDownload(WordBool cancel) { ServiceCancelDownload(FromWordBool(cancel)); }

void TInternetGame::LoadExistsList(const BSTR fileName) {
  ServiceLoadExistsList(TextFromBstr(fileName));
}

void TInternetGame::AddExistsComponent(const BSTR component, const BSTR version) {
  ServiceAddExistsComponent(TextFromBstr(component), TextFromBstr(version));
}

void TInternetGame::GetExistsList(BSTR* components, BSTR* versions) {
  std::string c, v;
  ServiceGetExistsList(c, v);
  PutText(components, c);
  PutText(versions, v);
}

void TInternetGame::GetLocalTopListSetup(TLocalTopListSetup& setup) {
  // The leading :: picks the free function; without it the name would find this method.
  FromText(::GetLocalTopListSetup(), setup);
}

void TInternetGame::SetLocalTopListSetup(const TLocalTopListSetup& setup) {
  ::SetLocalTopListSetup(ToText(setup));
}

plat::HRESULT TInternetGame::GetLocalLastScore(int32_t* score) {
  return Guarded([&] { Put(score, ::GetLocalLastScore()); });
}

void TInternetGame::AddToLocalTopList(const TPlayer& player) {
  ::AddToLocalTopList(ToText(player));
}

void TInternetGame::MakeLocalTopListPage() { ::MakeLocalTopListPage(); }

void TInternetGame::ShowLocalTopList() { ::ShowLocalTopList(); }

plat::HRESULT TInternetGame::GetLocalTopListLeader(TPlayer* player, WordBool* found) {
  return Guarded([&] {
    // Checked before the list is asked, because the record is later filled through a reference,
    // which cannot be null.
    if (!player) throw plat::Exception("Invalid pointer");
    TPlayerText p;
    const bool f = ::GetLocalTopListLeader(p);
    // The record is filled whatever the answer was, so callers must go by found and not by the
    // contents.
    FromText(p, *player);
    Put(found, ToWordBool(f));
  });
}

plat::HRESULT TInternetGame::IsLocalTopListScore(int32_t score, WordBool* result) {
  return Guarded([&] { Put(result, ToWordBool(::IsLocalTopListScore(score))); });
}

plat::HRESULT TInternetGame::GetLocalTopListCount(int32_t* count) {
  return Guarded([&] { Put(count, ::GetLocalTopListCount()); });
}

// The index goes to the local list as it is. A false answer is no error: the status is S_OK and
// only found tells.
plat::HRESULT TInternetGame::GetLocalTopListPlayer(int32_t index, TPlayer* player,
                                                   WordBool* found) {
  return Guarded([&] {
    if (!player) throw plat::Exception("Invalid pointer");
    TPlayerText p;
    const bool f = ::GetLocalTopListPlayer(index, p);
    FromText(p, *player);
    Put(found, ToWordBool(f));
  });
}

plat::IClassFactory& InternetGameFactory() {
  static TInternetGameFactory factory;
  return factory;
}

// The out pointer is cleared before the class id is compared, so a refused class leaves null
// behind.
plat::HRESULT GetInternetGameClassObject(const plat::CLSID& clsid, const plat::IID& iid,
                                         void** object) {
  if (!object) return plat::E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_InternetGame)) return plat::CLASS_E_CLASSNOTAVAILABLE;
  return InternetGameFactory().QueryInterface(iid, object);
}

namespace {

std::string ClassKey() { return "\\CLSID\\" + plat::GuidToString(CLSID_InternetGame); }
std::string TypeLibKey() { return "\\TypeLib\\" + plat::GuidToString(LIBID_Telvanet3); }

// Sets the unnamed default value of a key, creating the key when needed. A key that cannot be
// opened throws, which RegisterInternetGame turns into SELFREG_E_CLASS.
void WriteDefault(plat::Registry& reg, const std::string& key, const std::string& value) {
  if (!reg.OpenKey(key, true)) throw plat::ERegistryException("Failed to create key " + key);
  reg.WriteString("", value);
}

}  // namespace

plat::HRESULT RegisterInternetGame(const std::string& libraryPath) {
  try {
    plat::Registry reg;
    reg.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
    const std::string clsid = plat::GuidToString(CLSID_InternetGame);
    WriteDefault(reg, ClassKey(), kInternetGameDescription);
    // No threading-model value: the class lives in its creator's single thread.
    WriteDefault(reg, ClassKey() + "\\InprocServer32", libraryPath);
    // The class names its ProgID here, and the ProgID's Clsid key below points back, so a lookup
    // by name reaches the class id.
    WriteDefault(reg, ClassKey() + "\\ProgID", kInternetGameProgID);
    WriteDefault(reg, std::string("\\") + kInternetGameProgID, kInternetGameDescription);
    WriteDefault(reg, std::string("\\") + kInternetGameProgID + "\\Clsid", clsid);
    // The type library describes no types; its registration names the library and its file.
    WriteDefault(reg, TypeLibKey() + "\\1.0", kTypeLibDoc);
    // Below a type library's version the path goes on with the language id and the platform, as
    // COM expects.
    WriteDefault(reg, TypeLibKey() + "\\1.0\\409\\win32", libraryPath);
    WriteDefault(reg, TypeLibKey() + "\\1.0\\FLAGS", "0");
    WriteDefault(reg, TypeLibKey() + "\\1.0\\HELPDIR", plat::ExtractFilePath(libraryPath));
    return plat::S_OK;
  } catch (const plat::Exception&) {
    return plat::SELFREG_E_CLASS;
  }
}

plat::HRESULT UnregisterInternetGame() {
  try {
    plat::Registry reg;
    reg.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
    // These three top keys hold what RegisterInternetGame writes; a new top key there needs its
    // own line here.
    reg.DeleteKey(ClassKey());
    reg.DeleteKey(std::string("\\") + kInternetGameProgID);
    reg.DeleteKey(TypeLibKey());
    return plat::S_OK;
  } catch (const plat::Exception&) {
    return plat::SELFREG_E_CLASS;
  }
}
