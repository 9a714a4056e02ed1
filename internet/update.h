// The automatic update: the service's list of files for this product, version and language
// (TUpdateList), the list of components already installed (TExsistList), and the session
// that selects entries and downloads chosen files into the download folder one after another
// while keeping a progress record the game polls during the transfer (TUpdateSession).
//
// Update list line: FileName||Title||Component||Version||PriceKind||Price||Location||Size||
// optionally followed by a ninth field holding the file's SHA-256 in hexadecimal. Sizes are
// bytes. An entry needs a plain, visible file name, a size of decimal digits within the cap of
// one file (transfer_limits.h) and, when the ninth field is there, a well-formed digest. A
// file is accepted only when its size and digest (when given) match; it is written under a
// transfer name of its own in the download folder and renamed once complete and checked.
#pragma once

#include <cstdint>
#include <string>

#include "platform/http.h"
#include "platform/string_list.h"

struct TUpdateFile {
  std::string FileName;
  std::string Title;
  std::string Component;
  std::string Version;
  std::string PriceKind;
  std::string Price;
  std::string Location;
  std::string Size;
  std::string Sha256;  // lower-case hex, "" when the list gives none
  bool Installed = false;
};

// Parses one list line; false (and `file` cleared) when it is not an entry.
bool ParseUpdateFile(const std::string& line, TUpdateFile& file);
std::string FormatUpdateFile(const TUpdateFile& file);

// A list of text lines walked with a cursor: every move re-reads the current entry.
class TLineList {
 public:
  virtual ~TLineList() = default;
  plat::TStringList Lines;
  std::string Line;
  int32_t Index = 0;

  int32_t Count() const { return Lines.Count(); }
  void First();
  void Last();
  void Next();
  bool IsLast() const { return Index + 1 == Lines.Count(); }
  // Moves to entry i; out of range goes to the last entry and answers false.
  bool Go(int32_t i);
  virtual void ParseCurrent() = 0;
};

class TUpdateList : public TLineList {
 public:
  TUpdateFile Current;

  void Clear();
  // Appends the normal form of an entry line; a line that is no entry is refused (false).
  bool Add(const std::string& line);
  bool FindTitle(const std::string& title);
  bool FindFileName(const std::string& name);  // ignoring case
  void ParseCurrent() override;
};

struct TExsistsComponent {
  std::string Component;
  std::string Version;
};

// Parses a line of the installed-components file; false (and `component` cleared) when a
// field ends in "|", as its written-back line would read as another. A line without the
// separators keeps what it has as the component (and then the version).
bool ParseExsistsComponent(const std::string& line, TExsistsComponent& component);
std::string FormatExsistsComponent(const TExsistsComponent& component);

class TExsistList : public TLineList {
 public:
  TExsistsComponent Current;

  void Clear();
  // Appends the normal form of a component line; a line that is no entry is refused (false).
  bool Add(const std::string& line);
  // Replaces the list with the entries of the file's lines (a missing file changes nothing).
  void LoadFromFile(const std::string& name);
  void ParseCurrent() override;
  void PutCurrent();
};

struct TRcvdStatus {
  std::string CurrentFile;
  int32_t FileIndex = 0;
  int32_t FileCount = 0;
  int32_t FileSize = 0;
  int32_t FileBytes = 0;
  int32_t TotalSize = 0;
  int32_t DoneBytes = 0;  // finished files only
  int32_t FilesDone = 0;
};

void ClearRcvdStatus(TRcvdStatus& status);

class TUpdateSession {
 public:
  enum : int32_t { kFree = 1, kShareware = 2, kPaid = 4 };

  TUpdateSession();
  ~TUpdateSession();
  TUpdateSession(const TUpdateSession&) = delete;
  TUpdateSession& operator=(const TUpdateSession&) = delete;

  TUpdateList UpdateList;
  TExsistList ExsistList;
  plat::HttpClient HttpClient;
  plat::TStringList WorkList;
  std::string Host;
  int32_t Port = 80;
  std::string ProxyHost;
  int32_t ProxyPort = 0;
  std::string NoProxy;  // hosts reached without the proxy (the no_proxy form)
  std::string UpdateScript = "cgi-bin/get_updt.pl";
  bool CancelRequested = false;
  TRcvdStatus Status;
  plat::TStringList DoneList;
  plat::TStringList FailedList;
  std::string Product;
  bool UseProxy = false;
  int32_t TimeOut = 5000;
  std::string Version = "1.00";
  std::string DownloadDir;  // Windows-1251 path; "/" or "\" separators
  std::string LangCode = "eng";
  std::string FreeText = "Free";
  bool Transferring = false;  // a file's transfer is running (its bytes are not yet in DoneBytes)

  // Bytes of the finished files plus those of the file in transfer.
  int32_t DoneBytesSoFar() const;

  std::string GetListURL() const;
  // Number of entries fetched, or -1 (the old list then stays).
  int32_t FetchList();
  // Appends the chosen titles to `target`; answers its line count, or -1 on an empty list.
  int32_t SelectFiles(plat::TStringList& target, bool hideInstalled, int32_t kinds, bool showPrice);
  void MarkInstalled();
  // True when every named file arrived and passed its check.
  bool DownloadFiles(const plat::TStringList& titles);
  int32_t DownloadAll(bool hideInstalled);
  // One file; on success `written` (when given) gets the name it was stored under, which is
  // the list's spelling of the first entry matching `name` without regard to case.
  bool DownloadFile(const std::string& name, std::string* written = nullptr);
  std::string GetFileURL(const std::string& name);
  void PrepareHTTP();
  void PacketRecvd();
  // Aborts the running transfer; `flag` stops the run before its next file.
  void Cancel(bool flag);
  // Path of a downloaded file in the download folder (UTF-8, for the file system).
  std::string LocalPath(const std::string& name) const;
};
