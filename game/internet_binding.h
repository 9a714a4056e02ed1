// The game's side of the internet services library: binding it at start-up (the object, its
// setup records, the automatic update check), the update dialogue with the player, the entry
// of a finished game into the local top list, the leader shown in play, and opening the
// downloaded update files once the program has let go of everything. Every use first asks
// whether the library is present (the options' LibraryPresent byte); a library that is
// missing or fails leaves the game running without top lists and updates.
//
// Downloaded files travel over plain HTTP, so before one is opened its detached signature
// ("<file>.sig", downloaded beside it) must verify against the maker's public key.
//
// Owns: the IInternetGame reference (released at shutdown after DoneInternet), the pending
// update (folder and file names), the page-shown flag of the session.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/game_state_record.h"
#include "game/writable_data.h"

class IInternetGame;

class TInternetBinding {
 public:
  // Images and button sets of the numbered message box.
  static constexpr int32_t kUpdateImage = 7;
  static constexpr int32_t kRegistrationImage = 11;
  static constexpr int32_t kButtonsOk = 0;
  static constexpr int32_t kButtonsOkCancel = 1;
  static constexpr int32_t kButtonsConnectionWait = -1;
  static constexpr int32_t kModalOk = 1;
  static constexpr int32_t kDefaultMinCountForTopList = 200;

  struct THost {
    std::function<void(const std::string& tag, const std::string& text)> Log;
    // The numbered message box (Windows-1251 arguments); its modal result, 1 for Ok.
    std::function<int32_t(int32_t n, int32_t image, int32_t buttons, const std::vector<std::string>& args)> Message;
    // An item of the main archive's "Strings" group; "" when it is missing.
    std::function<std::string(const std::string& item)> ArchiveString;
    // The modal download dialog over the library; its modal result (1 = Ok).
    std::function<int32_t(TInternetBinding& binding)> ShowUpDate;
    std::function<void()> RequestTerminate;
    // Starts a program without waiting (argument vector); the shell's result (>= 32 = done).
    std::function<int32_t(const std::string& program, const std::vector<std::string>& args)> RunProgram;
    // Opens a file or a page with the desktop's handler; the shell's result.
    std::function<int32_t(const std::string& target)> Open;
  };

  struct TSettings {
    std::string Language;      // the session's language code ("419")
    std::string ProductName;   // from the program's version information
    std::string CompanyName;
    std::string ProgramDir;    // with or without a trailing "/"
    std::string Version;       // the registry's "CurrentVersion"
    std::string Host;          // the service host setting; "" = the built-in one
    // Where this run may write: decides where the page and the downloads go.
    TWritableDataPlace Place;
    bool CheckInternet = false;
    bool AutoUpDate = false;
    double DateLastUpData = 0;  // Delphi date of the last update check
    double Today = 0;
  };

  TInternetBinding(THost host, uint8_t& libraryPresent);
  ~TInternetBinding();
  TInternetBinding(const TInternetBinding&) = delete;
  TInternetBinding& operator=(const TInternetBinding&) = delete;

  // Creates and sets up the library; may run the automatic update check. Errors are logged
  // and end in the registration fallback; nothing leaves.
  void Bind(const TSettings& settings);
  // The same with the activation's answer given: `object` (one reference, taken over) and
  // its status.
  void BindObject(int32_t created, IInternetGame* object, const TSettings& settings);
  bool Present() const { return libraryPresent_ == 1 && library_ != nullptr; }
  IInternetGame* Library() const { return library_; }

  // The update dialogue; errors pass to the caller. UpDataClick forces the check whatever
  // the automatic switch says and puts the switch back.
  void CheckUpdate();
  void UpDataClick(uint8_t& autoUpDate);
  // The connection wait's question; raises when the call fails.
  bool CheckConnection();

  // The end of a game: the game-state record (refreshed from the data fields) enters the
  // local top list when its score reaches `minCountForTopList`; the page opens once a
  // session. Errors of the library calls are swallowed; errors while building the entry
  // switch the library off for the session.
  void InsertToList(TGameStateRecord record, int32_t minCountForTopList);
  // Opens the local top-list page (the menu's "hall of fame"); errors are ignored.
  void ShowLocalTopList();
  // The best entry of the local list: its name and score; false without one.
  bool LocalTopListLeader(std::string& name, std::string& score);

  // DoneInternet and the release of the object (shutdown).
  void ShutDown();

  bool TopListShown = false;
  uint8_t UpdatePending = 0;
  std::string UpdateFolder;
  std::string UpdateFiles;  // one name per line (CR LF)

  // RunUpdateFiles with the maker's key, the host's shell and log (the end of shutdown).
  void OpenDownloadedFiles(const std::string& folder, const std::string& files) const;
  // Opens each downloaded file of `files` in `folder` whose signature verifies against
  // `publicKey` (raw bytes); a name that is not a plain file name, or a file that fails, is
  // logged and left unopened, the others still are. The signatures themselves ("*.sig", which
  // the service lists as entries of their own) are never opened. Answers how many were opened.
  static int32_t RunUpdateFiles(const std::string& folder, const std::string& files, const std::string& publicKey,
                                const std::function<int32_t(const std::string&)>& open,
                                const std::function<void(const std::string&, const std::string&)>& log);
  // The maker's public key the program is built with; tests put their own in its place
  // ("" restores the built-in one).
  static std::string UpdatePublicKey();
  static void SetUpdatePublicKey(const std::string& rawKey);

  // The folders of this run: the program folder's "UpDate" and top-list page folder where
  // the program folder can be written (as `place` says, else as a probe finds), else the
  // same names in the place's user folder, or without one in the player's cache (downloads)
  // and data folder (the page).
  static std::string DownloadFolder(const std::string& programDir, const TWritableDataPlace& place = {});
  static std::string TopListFolder(const std::string& programDir, const TWritableDataPlace& place = {});
  static std::string TopListFolderName();
  // The setup's LangID: a code of four or more characters as it is, else "0" before it.
  static std::string LangId(const std::string& language);

 private:
  void Log(const std::string& tag, const std::string& text) const;
  int32_t Message(int32_t n, int32_t image, int32_t buttons, const std::vector<std::string>& args = {}) const;
  void RegistrationFallback();
  // Makes the page's folder (and, away from the program folder, its templates and pictures)
  // before the library writes the page; a failure is logged.
  void PreparePageFolder() const;
  void SetUp(const TSettings& settings);
  std::string UpdateText();

  THost host_;
  uint8_t& libraryPresent_;
  IInternetGame* library_ = nullptr;
  std::string programDir_;
  std::string version_;
  std::string downloadDir_;
  std::string pageDir_;     // the local top-list page's folder
  std::string pictureDir_;  // its templates and pictures, inside it
};
