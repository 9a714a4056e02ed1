/*
 * Connects the game to an internet library object for update checks and a local top list. Bind
 * creates the object, and BindObject takes it over, configures it through SetUp and may start an
 * update check. If any of this throws or gives no object, RegistrationFallback drops it and tries
 * to register the library for the next start. The update and top-list calls test Present() first
 * and return quietly without the library. An accepted update is left in UpdatePending, UpdateFiles
 * and UpdateFolder before the program is asked to end, and RunUpdateFiles later opens only files
 * with a valid signature.
 */
#include "game/internet_binding.h"

#include <exception>
#include <mutex>

#include "engine/resources/utils.h"
#include "game/exception_log.h"
#include "game/scrambled_texts.h"
#include "platform/cp1251.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/signature.h"
#include "platform/string_list.h"
#include "shared/internet_game.h"

namespace {

// The maker's update-signing key (Ed25519, public half). Its secret half never leaves the
// maker's signing machine; tools/update_sign makes pairs and signs files with them.
constexpr std::string_view kMakerUpdateKeyHex = "0c1910cbefae7004f37ae55b429b8ae6da122c2e9e4d4da86368ebeceb262932";

std::mutex g_keyLock;
std::string g_keyOverride;

// Text fields of a record the library filled: freed when the holder goes.
template <typename Record>
struct TOwnedRecord {
  Record R;
  TOwnedRecord() = default;
  ~TOwnedRecord() { FreeRecord(R); }
  // A copy would hold the same strings and free them a second time.
  TOwnedRecord(const TOwnedRecord&) = delete;
  TOwnedRecord& operator=(const TOwnedRecord&) = delete;
};

// Frees the old string before storing the new one, so fields filled by the library can be
// overwritten without a leak. SysFreeString ignores null, so an unset null field may be passed as
// well.
void Replace(BSTR& field, const std::string& text) {
  SysFreeString(field);
  field = BstrFromText(text);
}

// Finds out by writing and deleting an empty file, which also notices a read-only mount that
// permission bits would not show. An exception from either step counts as not writable.
bool FolderWritable(const std::string& dir) {
  const std::string probe = plat::IncludeTrailingSlash(dir) + ".zv-write-probe";
  try {
    plat::WriteFile(probe, "");
    plat::DeleteFile(probe);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string CacheBase() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // The XDG rules call for an absolute path, so a relative or empty value falls back to .cache in
  // the home folder.
  if (cache != nullptr && *cache == '/') return plat::IncludeTrailingSlash(cache);
  return plat::IncludeTrailingSlash(plat::HomeDir()) + ".cache/";
}

// A read-only install keeps what it writes in the player's own folders instead.
std::string PlaceFolder(const std::string& programDir, const std::string& name, const TWritableDataPlace& place,
                        const std::string& playerDir) {
  // A canWrite hook is asked about the subfolder itself; without one the program folder is probed,
  // so the subfolder need not exist yet. If the answer is no, place.userDir is used, and playerDir
  // only when that is empty.
  const bool writable = place.canWrite ? place.canWrite(plat::JoinPath(programDir, name)) : FolderWritable(programDir);
  return plat::JoinPath(writable ? programDir : place.userDir.empty() ? playerDir : place.userDir, name);
}

std::string ExceptionText(const std::exception& e) {
  return plat::Format("%S:%S", {ExceptionClassName(e), e.what()});
}

}  // namespace

TInternetBinding::TInternetBinding(THost host, uint8_t& libraryPresent)
    : host_(std::move(host)), libraryPresent_(libraryPresent) {}

TInternetBinding::~TInternetBinding() {
  // Covers a binding that was never shut down; after ShutDown the pointer is null and nothing is
  // released twice.
  if (library_ != nullptr) library_->Release();
}

void TInternetBinding::Log(const std::string& tag, const std::string& text) const {
  if (host_.Log) host_.Log(tag, text);
}

int32_t TInternetBinding::Message(int32_t n, int32_t image, int32_t buttons, const std::vector<std::string>& args) const {
  return host_.Message ? host_.Message(n, image, buttons, args) : 0;
}

std::string TInternetBinding::LangId(const std::string& language) {
  // Adds a single zero to ids shorter than four characters: "419" becomes "0419", while "0419"
  // stays as it is.
  return language.size() >= 4 ? language : "0" + language;
}

std::string TInternetBinding::TopListFolderName() { return DecodeText(scrambled::kTopListHtmlDir); }

std::string TInternetBinding::DownloadFolder(const std::string& programDir, const TWritableDataPlace& place) {
  // Falls back to the cache folder, whose contents may be cleared at any time; TopListFolder below
  // falls back to the user data folder instead.
  return PlaceFolder(programDir, "UpDate", place, CacheBase() + "Zarvelune3");
}

std::string TInternetBinding::TopListFolder(const std::string& programDir, const TWritableDataPlace& place) {
  return PlaceFolder(programDir, TopListFolderName(), place, plat::UserDataDir() + "Zarvelune3");
}

void TInternetBinding::Bind(const TSettings& settings) {
  void* object = nullptr;
  plat::HRESULT hr = plat::S_OK;
  try {
    hr = plat::CoCreateInstance(CLSID_InternetGame, nullptr, 7, IID_IInternetGame, &object);
  } catch (const std::exception& e) {
    // Turns an exception into a failed status, so both ways of failing take the same path through
    // BindObject.
    hr = plat::E_FAIL;
    Log("FormCreate", ExceptionText(e));
  }
  BindObject(hr, static_cast<IInternetGame*>(object), settings);
}

// Takes over the caller's reference to object: it is released by a later bind, by
// RegistrationFallback, by ShutDown or by the destructor. The folders are stored before anything
// can fail, because RegistrationFallback builds its path from programDir_.
void TInternetBinding::BindObject(int32_t created, IInternetGame* object, const TSettings& settings) {
  plat::RandomizeFromClock();
  libraryPresent_ = 0;
  programDir_ = settings.ProgramDir;
  version_ = settings.Version;
  downloadDir_ = DownloadFolder(settings.ProgramDir, settings.Place);
  if (library_ != nullptr) library_->Release();
  library_ = object;
  try {
    if (plat::FAILED(created))
      throw EOleException(plat::Format("The internet library cannot be created (status %S)",
                                       {plat::IntToHex(static_cast<uint32_t>(created), 8)}));
    // A status of success with a null object is treated like a failed creation, only with its own
    // log text.
    if (library_ == nullptr) {
      Log("FormCreate", "CoCreateInstance");
      RegistrationFallback();
      return;
    }
    SetUp(settings);
    // Inside the try, so an exception from the automatic check also ends in RegistrationFallback
    // and costs the library for this run.
    if (settings.CheckInternet && settings.AutoUpDate && settings.Today > settings.DateLastUpData) CheckUpdate();
  } catch (const std::exception& e) {
    Log("FormCreate", ExceptionText(e));
    RegistrationFallback();
  }
}

namespace {

// The page's folder must exist before the library writes the page into it. A page kept in
// the player's own folder (a read-only install) gets the templates and pictures shipped
// beside the program, so it looks the same as one written there; a file the program's copy
// has and the player's lacks or holds otherwise (a newer game) is copied again.
void MakePageFolder(const std::string& programDir, const std::string& pageDir, const std::string& pictures) {
  plat::ForceDirectories(pageDir);
  const std::string from = plat::JoinPath(plat::JoinPath(programDir, TInternetBinding::TopListFolderName()), pictures);
  const std::string to = plat::JoinPath(pageDir, pictures);
  // The paths are equal when the page lies in the program's own folder, where the shipped files
  // already are. Without a shipped folder there is nothing to copy, and the empty page folder is
  // enough.
  if (from == to || !plat::DirectoryExists(from)) return;
  plat::ForceDirectories(to);
  for (const plat::FileEntry& e : plat::ListFiles(from)) {
    if (e.isDirectory) continue;
    const std::string bytes = plat::ReadFile(plat::JoinPath(from, e.name));
    const std::string target = plat::JoinPath(to, e.name);
    if (!plat::FileExists(target) || plat::ReadFile(target) != bytes) plat::WriteFileAtomic(target, bytes);
  }
}

}  // namespace

void TInternetBinding::PreparePageFolder() const {
  // Empty until SetUp has chosen the folder. The top-list calls come here again when the folder
  // has vanished since then.
  if (pageDir_.empty()) return;
  try {
    MakePageFolder(programDir_, pageDir_, pictureDir_);
  } catch (const std::exception& e) {
    // The library's write then reports the folder; a missing picture only leaves a gap.
    Log("TopList", ExceptionText(e));
  }
}

void TInternetBinding::SetUp(const TSettings& settings) {
  WordBool initialised = kWordFalse;
  library_->InitInternet(&initialised);  // its answer is not used
  {
    TOwnedRecord<TInternetSetup> setup;
    // The record is read, changed and written back, so settings not named below keep the library's
    // own values.
    library_->GetInternetSetup(setup.R);
    // Set once the library has answered. If a later step here throws, BindObject catches it and
    // RegistrationFallback sets this back to 0.
    libraryPresent_ = 1;
    Replace(setup.R.LangID, LangId(settings.Language));
    Replace(setup.R.Product, "zarvelune3");
    Replace(setup.R.AppName, settings.ProductName);
    Replace(setup.R.RegistryKey, plat::Format("\\SOFTWARE\\%S\\%S\\", {settings.CompanyName, settings.ProductName}));
    Replace(setup.R.DownloadDir, downloadDir_);
    Replace(setup.R.Version, settings.Version);
    std::string host = settings.Host.empty() ? DecodeText(scrambled::kServiceHost) : settings.Host;
    // A setting "host:port" names the port too (a test service, a mirror); the library
    // takes the port apart from the host.
    if (const size_t colon = host.rfind(':'); colon != std::string::npos && host.find(']', colon) == std::string::npos) {
      // Split at the last colon, and only when no ']' follows it, so a bracketed IPv6 host without
      // a port stays whole.
      const std::string port = host.substr(colon + 1);
      const int32_t number = plat::StrToIntDef(port, -1);
      // "test:8080" gives port 8080 and host "test". The digits test turns away a leading sign and
      // other number forms. When the port is out of range or not plain digits, the text stays the
      // host as a whole, colon included.
      if (number > 0 && number < 65536 && port.find_first_not_of("0123456789") == std::string::npos) {
        setup.R.Port = number;
        host.resize(colon);
      }
    }
    Replace(setup.R.Host, host);
    library_->SetInternetSetup(setup.R);
  }
  TOwnedRecord<TLocalTopListSetup> top;
  const std::string pictures = DecodeText(scrambled::kTopListPictureDir);
  const std::string height = DecodeText(scrambled::kTopListPictureHeight);
  const std::string ext = DecodeText(scrambled::kTopListPictureExt);
  pageDir_ = TopListFolder(settings.ProgramDir, settings.Place);
  pictureDir_ = pictures;
  // Needs pageDir_ and pictureDir_ set just above, and runs before the library is told of the
  // folder below.
  PreparePageFolder();
  Replace(top.R.HTMLDir, pageDir_);
  for (BSTR* field : {&top.R.MedalsDir, &top.R.RanksDir, &top.R.TemplateDir, &top.R.LevelDir}) Replace(*field, pictures);
  for (BSTR* field : {&top.R.ImgHeight, &top.R.RanksWidth, &top.R.MedalWidth}) Replace(*field, height);
  for (BSTR* field : {&top.R.RanksExp, &top.R.MedalExp, &top.R.LevelExp}) Replace(*field, ext);
  Replace(top.R.MaxCount, DecodeText(scrambled::kTopListMaxCount));
  Replace(top.R.FileName, DecodeText(scrambled::kTopListFileName));
  Replace(top.R.LevelWidth, DecodeText(scrambled::kTopListLevelWidth));
  library_->SetLocalTopListSetup(top.R);
}

void TInternetBinding::RegistrationFallback() {
  libraryPresent_ = 0;
  if (library_ != nullptr) {
    library_->Release();
    // Cleared so that neither the destructor nor ShutDown releases the object again.
    library_ = nullptr;
  }
  // Our registration tool sits beside the program; the registration counts from the next start.
  const int32_t result = host_.RunProgram
                             ? host_.RunProgram(plat::JoinPath(programDir_, "regsvr"), {"/s", "Telvanet3.so"})
                             : 0;
  // Results below 32 count as errors, as in RunUpdateFiles. A host without RunProgram yields 0 and
  // so also leads to the message and the fallback page.
  if (result >= 32) return;
  Message(14, kRegistrationImage, kButtonsOk);
  if (host_.Open) host_.Open(DecodeText(scrambled::kFallbackPage));
}

bool TInternetBinding::CheckConnection() {
  if (!Present()) return false;
  WordBool ok = kWordFalse;
  InternetCheck(library_, library_->CheckConnection(&ok));
  return FromWordBool(ok);
}

// Uses library_ without a test of its own; CheckUpdate has tested Present() before calling it. The
// returned string belongs to the caller, so it is copied and then freed.
std::string TInternetBinding::UpdateText() {
  TUpdateFilter filter;
  filter.HideInstalled = kWordTrue;
  filter.ShowPrice = kWordFalse;
  filter.Free = filter.Shareware = filter.Paid = kWordTrue;
  BSTR text = nullptr;
  int32_t count = 0;
  InternetCheck(library_, library_->GetUpdateList(&text, filter, &count));
  std::string result = TextFromBstr(text);
  SysFreeString(text);
  return result;
}

// Each step can end the check: no version, no connection, nothing new, the offer declined, or the
// download dialog missing or not closed with OK. Only a run through all of them sets UpdatePending
// and asks for termination, so the files are not opened from here.
void TInternetBinding::CheckUpdate() {
  if (!Present()) return;
  if (version_.empty()) {
    Message(25, kUpdateImage, kButtonsOk);
    return;
  }
  if (Message(37, kUpdateImage, kButtonsConnectionWait) != kModalOk) {
    Message(35, kUpdateImage, kButtonsOk);
    return;
  }
  int32_t count = 0;
  InternetCheck(library_, library_->CheckUpdates(&count));
  if (count <= 0) {
    Message(25, kUpdateImage, kButtonsOk);
    return;
  }
  if (Message(19, kUpdateImage, kButtonsOkCancel, {UpdateText()}) != kModalOk) return;
  if (!host_.ShowUpDate || host_.ShowUpDate(*this) != kModalOk) return;
  TOwnedRecord<TCurrentDownloadStatus> status;
  library_->GetDownloadStatus(status.R);
  UpdatePending = 1;
  // RunUpdateFiles reads this text as one file name per line.
  UpdateFiles = TextFromBstr(status.R.Done);
  UpdateFolder = downloadDir_;
  if (host_.RequestTerminate) host_.RequestTerminate();
}

void TInternetBinding::UpDataClick(uint8_t& autoUpDate) {
  // The flag is 1 only while the check runs. The old value is put back on both ways out, so a
  // click does not change the player's setting.
  const uint8_t remembered = autoUpDate;
  autoUpDate = 1;
  try {
    CheckUpdate();
  } catch (...) {
    autoUpDate = remembered;
    throw;
  }
  autoUpDate = remembered;
}

// The record is taken by value because Rank may be corrected below. The two try blocks differ in
// their effect: a failure while the entry is put together switches the library off, one while it
// is stored does not.
void TInternetBinding::InsertToList(TGameStateRecord record, int32_t minCountForTopList) {
  if (!Present()) return;
  TOwnedRecord<TPlayer> player;
  const auto text = [this](const char* format, int32_t n) {
    return host_.ArchiveString ? host_.ArchiveString(plat::Format(format, {n})) : std::string();
  };
  try {
    if (record.Score < minCountForTopList) return;
    Replace(player.R.Name, record.PlayerName);
    Replace(player.R.Subject, record.LevelSetName);
    Replace(player.R.Score, std::to_string(record.Score));
    Replace(player.R.Difficulty, text("Name_Difficulty_%D", record.Difficulty));
    if (record.Rank < 1 || record.Rank > 19) {
      Log("InsertToList", plat::Format("Rank=%D", {record.Rank}));
      // Ranks run from 1 to 19; anything else, such as 0 or 25, is logged and entered as 19.
      record.Rank = 19;
    }
    Replace(player.R.Rank, text("Name_Rank_%D", record.Rank));
    std::string medals;
    for (const uint8_t medal : record.MedalList) {
      // Skips the end mark but does not stop at it, so medals stored after it are still listed.
      // Two names "A" and "B" become "A,B".
      if (medal == TGameStateRecord::kListEnd) continue;
      const std::string name = text("Name_Medals_%D", medal);
      medals = medals.empty() ? name : plat::Format("%S,%S", {medals, name});
    }
    Replace(player.R.Medals, medals);
  } catch (const std::exception& e) {
    Log("InsertToList", ExceptionText(e));
    // Later top-list and update calls treat the library as absent from here on, though the object
    // is still held and released at shutdown.
    libraryPresent_ = 0;
    return;
  }
  try {
    WordBool qualifies = kWordFalse;
    // Asked before adding, so a score that does not qualify leaves the list and the page
    // untouched.
    InternetCheck(library_, library_->IsLocalTopListScore(record.Score, &qualifies));
    if (!FromWordBool(qualifies)) return;
    if (!plat::DirectoryExists(pageDir_)) PreparePageFolder();
    library_->AddToLocalTopList(player.R);
    // The page is opened for the first qualifying entry only. The flag is set even if opening
    // failed, so later entries do not try again; the entry itself is already stored by then.
    if (!TopListShown) {
      try {
        library_->ShowLocalTopList();
      } catch (const std::exception&) {
      }
      TopListShown = true;
    }
  } catch (const std::exception& e) {
    // The entry is lost for this game, the library stays: quietly, as the player sees it.
    Log("InsertToList", ExceptionText(e));
  }
}

void TInternetBinding::ShowLocalTopList() {
  if (!Present()) return;
  try {
    if (!plat::DirectoryExists(pageDir_)) PreparePageFolder();
    library_->ShowLocalTopList();
    TopListShown = true;
  } catch (const std::exception& e) {
    Log("ShowLocalTopList", ExceptionText(e));
  }
}

// name and score are written only when the result is true; with no library, no leader or an error
// they keep what the caller had in them.
bool TInternetBinding::LocalTopListLeader(std::string& name, std::string& score) {
  if (!Present()) return false;
  try {
    TOwnedRecord<TPlayer> leader;
    WordBool found = kWordFalse;
    InternetCheck(library_, library_->GetLocalTopListLeader(&leader.R, &found));
    if (!FromWordBool(found)) return false;
    name = TextFromBstr(leader.R.Name);
    score = TextFromBstr(leader.R.Score);
    return true;
  } catch (const std::exception& e) {
    Log("GetLocalTopListLeader", ExceptionText(e));
    return false;
  }
}

void TInternetBinding::ShutDown() {
  if (library_ == nullptr) return;
  IInternetGame* library = library_;
  // Cleared before the library is called, so a nested call or the destructor finds nothing left to
  // release. The local pointer is then released on both ways out, also when DoneInternet throws.
  library_ = nullptr;
  try {
    if (libraryPresent_ == 1) library->DoneInternet();
  } catch (...) {
    library->Release();
    throw;
  }
  library->Release();
}

void TInternetBinding::OpenDownloadedFiles(const std::string& folder, const std::string& files) const {
  RunUpdateFiles(folder, files, UpdatePublicKey(), host_.Open, host_.Log);
}

std::string TInternetBinding::UpdatePublicKey() {
  std::lock_guard<std::mutex> lock(g_keyLock);
  // The built-in key is kept as hex and decoded here, while an override is already raw, so callers
  // get raw bytes either way. The result is a copy, so it does not depend on the lock once
  // returned.
  return g_keyOverride.empty() ? plat::FromHex(kMakerUpdateKeyHex) : g_keyOverride;
}

void TInternetBinding::SetUpdatePublicKey(const std::string& rawKey) {
  std::lock_guard<std::mutex> lock(g_keyLock);
  // Holds for the whole process, not for one binding; an empty key brings the built-in one back.
  g_keyOverride = rawKey;
}

// Takes the names one by one, and a name that fails a step is skipped without stopping the rest.
// The signature test asks for a name longer than the suffix, which keeps substr in range. The
// result counts the files that were opened: of three names with one invalid signature, at most 2.
int32_t TInternetBinding::RunUpdateFiles(const std::string& folder, const std::string& files,
                                         const std::string& publicKey,
                                         const std::function<int32_t(const std::string&)>& open,
                                         const std::function<void(const std::string&, const std::string&)>& log) {
  plat::TStringList names;
  names.SetText(files);
  int32_t opened = 0;
  for (int32_t i = 0; i < names.Count(); ++i) {
    const std::string name = names[i];
    if (name.empty()) continue;
    // A signature arrives as an entry of its own: it is read beside its file, never opened.
    if (name.size() > plat::kSignatureSuffix.size() &&
        plat::SameText(name.substr(name.size() - plat::kSignatureSuffix.size()), plat::kSignatureSuffix))
      continue;
    // The names come from the network: only a plain file of the update folder is taken.
    if (!plat::IsPlainFileName(name)) {
      if (log) log("RunUpdateFiles", name + ": not a plain file name, not opened");
      continue;
    }
    const std::string path = plat::JoinPath(folder, name);
    const plat::TSignatureCheck check = plat::VerifyFileSignature(path, publicKey);
    if (check != plat::TSignatureCheck::Valid) {
      if (log) log("RunUpdateFiles", name + ": " + plat::SignatureCheckText(check) + ", not opened");
      continue;
    }
    // Without an open function the result is 0, which is logged as a failure and not counted.
    const int32_t result = open ? open(path) : 0;
    if (result < 32) {
      if (log) log("RunUpdateFiles", plat::Format("%S: the shell could not open it (%D)", {name, result}));
      continue;
    }
    ++opened;
  }
  return opened;
}
