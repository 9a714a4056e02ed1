// The boundary between the game and the internet services library: the class and interface
// identities, the records that cross the interface (TInternetSetup, TPlayer,
// TCurrentDownloadStatus, TLocalTopListSetup, TUpdateFilter) and IInternetGame itself.
// Both deliverables compile this one header, so the layouts below are the binary contract:
// text fields are COM wide strings (shared/com_string.h), integers signed 32-bit, flags
// 16-bit booleans (0 false, -1 written for true, any non-zero read as true).
//
// Ownership across the interface: `var`/`out` records and out texts are filled by the
// library (it frees what a field held before) and freed by the caller (FreeRecord);
// `const` records and records passed by value stay the caller's.
// Status operations answer an HRESULT; on failure the message is kept as error information,
// reached by QueryInterface(IID_IErrorInfo) on the object (InternetCheck does it). Plain
// operations raise their errors as plat::Exception.
// Units: shared/com_string, platform/com.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com.h"
#include "platform/exception.h"
#include "shared/com_string.h"

using WordBool = int16_t;
constexpr WordBool kWordTrue = -1;
constexpr WordBool kWordFalse = 0;
constexpr WordBool ToWordBool(bool b) { return b ? kWordTrue : kWordFalse; }
constexpr bool FromWordBool(WordBool w) { return w != 0; }

// {7EF545F3-829C-11D3-8032-00A0C941A56C}
constexpr plat::CLSID CLSID_InternetGame = {
    0x7EF545F3, 0x829C, 0x11D3, {0x80, 0x32, 0x00, 0xA0, 0xC9, 0x41, 0xA5, 0x6C}};
// {4D7ED800-82BC-11D3-8032-00A0C941A56C}
constexpr plat::IID IID_IInternetGame = {
    0x4D7ED800, 0x82BC, 0x11D3, {0x80, 0x32, 0x00, 0xA0, 0xC9, 0x41, 0xA5, 0x6C}};
// {1CF2B120-547D-101B-8E65-08002B2BA119}
constexpr plat::IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xA1, 0x19}};

struct TInternetSetup {
  BSTR Host = nullptr;
  int32_t Port = 0;
  int32_t TimeOut = 0;
  BSTR Version = nullptr;
  BSTR LangID = nullptr;
  BSTR Product = nullptr;
  BSTR AppName = nullptr;
  BSTR RegistryKey = nullptr;
  BSTR GetLastScript = nullptr;
  BSTR SetNewScript = nullptr;
  BSTR UpdateScript = nullptr;
  BSTR DownloadDir = nullptr;
};

struct TPlayer {
  BSTR Date = nullptr;
  BSTR Name = nullptr;
  BSTR Difficulty = nullptr;
  BSTR Score = nullptr;
  BSTR Rank = nullptr;
  BSTR Medals = nullptr;
  BSTR Subject = nullptr;
};

struct TCurrentDownloadStatus {
  BSTR CurrentFile = nullptr;
  int32_t FileIndex = 0;
  int32_t FileCount = 0;
  int32_t FileSize = 0;
  int32_t FileBytes = 0;
  int32_t TotalSize = 0;
  int32_t DoneBytes = 0;
  int32_t FilesDone = 0;
  BSTR Done = nullptr;
  BSTR Failed = nullptr;
};

struct TLocalTopListSetup {
  BSTR HTMLDir = nullptr;
  BSTR MedalsDir = nullptr;
  BSTR RanksDir = nullptr;
  BSTR TemplateDir = nullptr;
  BSTR LevelDir = nullptr;
  BSTR MaxCount = nullptr;
  BSTR FileName = nullptr;
  BSTR ImgHeight = nullptr;
  BSTR LevelWidth = nullptr;
  BSTR RanksWidth = nullptr;
  BSTR MedalWidth = nullptr;
  BSTR RanksExp = nullptr;
  BSTR MedalExp = nullptr;
  BSTR LevelExp = nullptr;
};

struct TUpdateFilter {
  WordBool HideInstalled = kWordFalse;
  WordBool ShowPrice = kWordFalse;
  WordBool Free = kWordFalse;
  WordBool Shareware = kWordFalse;
  WordBool Paid = kWordFalse;
};

// Frees every text field and leaves it null (numbers are kept).
void FreeRecord(TInternetSetup& r);
void FreeRecord(TPlayer& r);
void FreeRecord(TCurrentDownloadStatus& r);
void FreeRecord(TLocalTopListSetup& r);

// Copies every text field into newly allocated strings (the target's old ones are freed).
void CopyRecord(const TInternetSetup& from, TInternetSetup& to);
void CopyRecord(const TPlayer& from, TPlayer& to);
void CopyRecord(const TCurrentDownloadStatus& from, TCurrentDownloadStatus& to);
void CopyRecord(const TLocalTopListSetup& from, TLocalTopListSetup& to);

// The operations in the order of the function table (after the three of IUnknown).
class IInternetGame : public plat::IUnknown {
 public:
  virtual plat::HRESULT InitInternet(WordBool* ok) = 0;
  virtual void DoneInternet() = 0;
  virtual void GetInternetSetup(TInternetSetup& setup) = 0;
  virtual void SetInternetSetup(const TInternetSetup& setup) = 0;
  virtual plat::HRESULT GetVersion(BSTR* version) = 0;
  virtual plat::HRESULT CheckConnection(WordBool* ok) = 0;
  virtual plat::HRESULT GetTopListLastScore(int32_t* score) = 0;
  virtual plat::HRESULT SendToTopList(TPlayer player, int32_t* result) = 0;
  virtual void ShowTopList() = 0;
  virtual plat::HRESULT CheckUpdates(int32_t* count) = 0;
  virtual plat::HRESULT GetUpdateList(BSTR* text, TUpdateFilter filter, int32_t* count) = 0;
  virtual plat::HRESULT DownloadUpdates(WordBool hideInstalled, int32_t* filesDone) = 0;
  virtual plat::HRESULT DownloadSelected(const BSTR titles, int32_t* filesDone) = 0;
  virtual void GetDownloadStatus(TCurrentDownloadStatus& status) = 0;
  virtual void CancelDownload(WordBool cancel) = 0;
  virtual void LoadExistsList(const BSTR fileName) = 0;
  virtual void AddExistsComponent(const BSTR component, const BSTR version) = 0;
  virtual void GetExistsList(BSTR* components, BSTR* versions) = 0;
  virtual void GetLocalTopListSetup(TLocalTopListSetup& setup) = 0;
  virtual void SetLocalTopListSetup(const TLocalTopListSetup& setup) = 0;
  virtual plat::HRESULT GetLocalLastScore(int32_t* score) = 0;
  virtual void AddToLocalTopList(const TPlayer& player) = 0;
  virtual void MakeLocalTopListPage() = 0;
  virtual void ShowLocalTopList() = 0;
  virtual plat::HRESULT GetLocalTopListLeader(TPlayer* player, WordBool* found) = 0;
  virtual plat::HRESULT IsLocalTopListScore(int32_t score, WordBool* result) = 0;
  virtual plat::HRESULT GetLocalTopListCount(int32_t* count) = 0;
  virtual plat::HRESULT GetLocalTopListPlayer(int32_t index, TPlayer* player,
                                              WordBool* found) = 0;

 protected:
  ~IInternetGame() = default;
};

// The error information of a failed status operation, in the shape of the system's.
class IErrorInfo : public plat::IUnknown {
 public:
  virtual plat::HRESULT GetGUID(plat::GUID* guid) = 0;
  virtual plat::HRESULT GetSource(BSTR* source) = 0;
  virtual plat::HRESULT GetDescription(BSTR* description) = 0;
  virtual plat::HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual plat::HRESULT GetHelpContext(uint32_t* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

// A failure status of the library turned back into an error.
ZV_DECLARE_EXCEPTION(EOleException, plat::Exception);

// Raises EOleException when `hr` is a failure status, with the message of the object's error
// information (or the status in hexadecimal when there is none).
void InternetCheck(plat::IUnknown* object, plat::HRESULT hr);
