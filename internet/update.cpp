#include "internet/update.h"

#include <algorithm>
#include <limits>

#include "internet/files.h"
#include "internet/service_host.h"
#include "internet/strings.h"
#include "platform/cp1251.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kSeparator = "||";

// Cuts the text before the next separator off `rest`; false when there is none.
bool CutField(std::string_view& rest, std::string& field) {
  const size_t hit = rest.find(kSeparator);
  if (hit == std::string_view::npos) return false;
  field = TrimSpaces(rest.substr(0, hit));
  rest.remove_prefix(hit + kSeparator.size());
  return true;
}

bool IsSha256Hex(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A declared size: a non-negative decimal, 0 when it is not one.
int32_t DeclaredSize(const std::string& size) {
  const auto v = StrToIntStrict(size);
  return v && *v > 0 ? *v : 0;
}

// The folder part of a file URL: blanks, control and 8-bit bytes would make an invalid URL.
std::string EncodeLocation(std::string_view location) {
  std::string out;
  for (char ch : location) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c >= 0x7F)
      out += UrlEncode(std::string_view(&ch, 1));
    else
      out.push_back(ch);
  }
  return out;
}

}  // namespace

bool ParseUpdateFile(const std::string& line, TUpdateFile& file) {
  file = TUpdateFile{};
  std::string_view rest = line;
  std::string* fields[] = {&file.FileName, &file.Title, &file.Component, &file.Version,
                           &file.PriceKind, &file.Price, &file.Location, &file.Size};
  for (std::string* f : fields) {
    if (!CutField(rest, *f)) {
      file = TUpdateFile{};
      return false;
    }
  }
  if (!IsPlainServiceFileName(file.FileName)) {
    file = TUpdateFile{};
    return false;
  }
  std::string digest;
  if (CutField(rest, digest) && IsSha256Hex(digest)) {
    for (char& c : digest) c = plat::LowCase1251(c);
    file.Sha256 = digest;
  }
  return true;
}

std::string FormatUpdateFile(const TUpdateFile& file) {
  std::string out;
  for (const std::string* f : {&file.FileName, &file.Title, &file.Component, &file.Version, &file.PriceKind,
                               &file.Price, &file.Location, &file.Size}) {
    out += *f;
    out += kSeparator;
  }
  if (!file.Sha256.empty()) {
    out += file.Sha256;
    out += kSeparator;
  }
  return out;
}

// ---- TUpdateList

void TUpdateList::Clear() {
  Lines.Clear();
  Index = 0;
  Line.clear();
  Current = TUpdateFile{};
}

void TUpdateList::ParseCurrent() {
  Current = TUpdateFile{};
  if (Index < 0 || Index >= Lines.Count()) {
    Line.clear();
    return;
  }
  Line = Lines[Index];
  ParseUpdateFile(Line, Current);
  Line = FormatUpdateFile(Current);
  Lines.Put(Index, Line);
}

void TLineList::First() {
  Index = 0;
  ParseCurrent();
}

void TLineList::Last() {
  Index = std::max(0, Lines.Count() - 1);
  ParseCurrent();
}

void TLineList::Next() {
  if (Index + 1 < Lines.Count()) ++Index;
  ParseCurrent();
}

bool TLineList::Go(int32_t i) {
  if (i >= Lines.Count() || i < 0) {
    Last();
    return false;
  }
  Index = i;
  ParseCurrent();
  return true;
}

bool TUpdateList::Add(const std::string& line) {
  TUpdateFile file;
  if (!ParseUpdateFile(line, file)) return false;
  Lines.Add(FormatUpdateFile(file));
  return true;
}

bool TUpdateList::FindTitle(const std::string& title) {
  const int32_t before = Index;
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    Go(i);
    if (Current.Title == title) return true;
  }
  Go(before);
  return false;
}

bool TUpdateList::FindFileName(const std::string& name) {
  const int32_t before = Index;
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    Go(i);
    if (plat::SameText(Current.FileName, name)) return true;
  }
  Go(before);
  return false;
}

// ---- TExsistList

void TExsistList::Clear() {
  Lines.Clear();
  Index = 0;
  Line.clear();
  Current = TExsistsComponent{};
}

void TExsistList::ParseCurrent() {
  Current = TExsistsComponent{};
  if (Index < 0 || Index >= Lines.Count()) {
    Line.clear();
    return;
  }
  Line = Lines[Index];
  std::string_view rest = Line;
  // A line without separators keeps what it has as the component (and then the version).
  for (std::string* f : {&Current.Component, &Current.Version}) {
    if (!CutField(rest, *f)) {
      *f = TrimSpaces(rest);
      rest = {};
    }
  }
}

void TExsistList::PutCurrent() {
  if (Index < 0 || Index >= Lines.Count()) return;
  Line = Current.Component + std::string(kSeparator) + Current.Version + std::string(kSeparator);
  Lines.Put(Index, Line);
}

void TExsistList::Add(const std::string& line) {
  Index = Lines.Add(line);
  ParseCurrent();
  PutCurrent();
}

void TExsistList::LoadFromFile(const std::string& name) {
  const std::string path = plat::ToSlashes(plat::ToUtf8(TrimSpaces(name)));
  if (path.empty() || !plat::FileExists(path)) return;
  plat::TStringList lines;
  lines.LoadFromFile(plat::ResolvePath(path));
  Lines.Assign(lines);
  for (Index = 0; Index < Lines.Count(); ++Index) {
    ParseCurrent();
    PutCurrent();
  }
  Index = 0;
  ParseCurrent();
}

// ---- TUpdateSession

void ClearRcvdStatus(TRcvdStatus& status) { status = TRcvdStatus{}; }

TUpdateSession::TUpdateSession() : Host(ServiceHost()), DownloadDir(GetTempDir()) {}

TUpdateSession::~TUpdateSession() { HttpClient.Abort(); }

std::string TUpdateSession::GetListURL() const {
  return "http://" + Host + "/" + UpdateScript + "?lng=" + UrlEncode(LangCode) +
         "&pr=" + UrlEncode(ReplaceChar(Product, ' ', '_')) + "&vr=" + UrlEncode(Version);
}

void TUpdateSession::PrepareHTTP() {
  HttpClient.Port = Port;
  HttpClient.TimeOut = TimeOut;
  HttpClient.FileMode = false;
  if (UseProxy) {
    HttpClient.ProxyHost = ProxyHost;
    HttpClient.ProxyPort = ProxyPort;
  } else {
    HttpClient.ProxyHost.clear();
    HttpClient.ProxyPort = 0;
  }
}

int32_t TUpdateSession::FetchList() {
  int32_t status = 0;
  try {
    PrepareHTTP();
    status = HttpClient.Get(GetListURL());
  } catch (const plat::Exception&) {
    return -1;
  }
  if (status < 200 || status > 299) return -1;
  UpdateList.Clear();
  plat::TStringList lines;
  lines.SetText(HttpClient.Body());
  for (int32_t i = 0; i < lines.Count(); ++i) UpdateList.Add(lines[i]);
  UpdateList.First();
  return UpdateList.Count();
}

void TUpdateSession::MarkInstalled() {
  UpdateList.Current.Installed = false;
  for (int32_t i = 0; i < ExsistList.Count(); ++i) {
    ExsistList.Go(i);
    if (ExsistList.Current.Component == UpdateList.Current.Component &&
        ExsistList.Current.Version == UpdateList.Current.Version) {
      UpdateList.Current.Installed = true;
      return;
    }
  }
}

int32_t TUpdateSession::SelectFiles(plat::TStringList& target, bool hideInstalled, int32_t kinds, bool showPrice) {
  if (UpdateList.Count() == 0) return -1;
  for (int32_t i = 0; i < UpdateList.Count(); ++i) {
    UpdateList.Go(i);
    const TUpdateFile& f = UpdateList.Current;
    std::string price;
    if (showPrice) price = f.Price != "0.00" ? " (" + f.Price + " $)" : " (" + FreeText + ")";
    MarkInstalled();
    if (hideInstalled && f.Installed) continue;
    const bool keep = (f.PriceKind == "free" && (kinds & kFree)) ||
                      (f.PriceKind == "shareware" && (kinds & kShareware)) ||
                      (f.PriceKind == "paid" && (kinds & kPaid));
    if (keep) target.Add(f.Title + price);
  }
  return target.Count();
}

int32_t TUpdateSession::DownloadAll(bool hideInstalled) {
  WorkList.Clear();
  if (SelectFiles(WorkList, hideInstalled, kFree | kShareware, false) <= 0) return 0;
  DownloadFiles(WorkList);
  return Status.FilesDone;
}

bool TUpdateSession::DownloadFiles(const plat::TStringList& titles) {
  HttpClient.OnPacket = [this](int64_t) { PacketRecvd(); };
  ClearRcvdStatus(Status);
  DoneList.Clear();
  FailedList.Clear();
  PrepareHTTP();

  std::vector<std::string> names;
  int64_t total = 0;
  for (int32_t i = 0; i < titles.Count(); ++i) {
    if (!UpdateList.FindTitle(titles[i])) continue;
    names.push_back(UpdateList.Current.FileName);
    total += DeclaredSize(UpdateList.Current.Size);
  }
  Status.TotalSize = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
  Status.FileCount = static_cast<int32_t>(names.size());
  CancelRequested = false;

  for (size_t i = 0; i < names.size(); ++i) {
    Status.CurrentFile = names[i];
    Status.FileIndex = static_cast<int32_t>(i + 1);
    if (CancelRequested) break;
    if (DownloadFile(names[i])) {
      ++Status.FilesDone;
      DoneList.Add(names[i]);
      Status.DoneBytes += Status.FileBytes;
    } else {
      FailedList.Add(names[i]);
    }
  }
  return Status.FilesDone == Status.FileCount;
}

std::string TUpdateSession::LocalPath(const std::string& name) const {
  const std::string dir = TrimSpaces(DownloadDir).empty() ? GetTempDir() : DownloadDir;
  return plat::IncludeTrailingSlash(plat::ToSlashes(plat::ToUtf8(dir))) + plat::ToUtf8(name);
}

std::string TUpdateSession::GetFileURL(const std::string& name) {
  if (!UpdateList.FindFileName(name)) {
    Status.FileSize = 0;
    return "";
  }
  Status.FileSize = DeclaredSize(UpdateList.Current.Size);
  return "http://" + EncodeLocation(UpdateList.Current.Location) + UrlEncode(UpdateList.Current.FileName);
}

bool TUpdateSession::DownloadFile(const std::string& name) {
  Status.FileBytes = 0;
  // The name becomes a path in the download folder: it must not reach outside it.
  if (!IsPlainServiceFileName(name)) return false;
  const std::string url = GetFileURL(name);
  if (url.empty()) return false;
  const TUpdateFile entry = UpdateList.Current;
  const std::string path = LocalPath(entry.FileName);
  plat::ForceDirectories(plat::ExtractFilePath(path));

  HttpClient.FileMode = true;
  HttpClient.FileName = path;
  int32_t status = 0;
  Transferring = true;
  try {
    status = HttpClient.Get(url);
  } catch (const plat::Exception&) {
    Transferring = false;
    HttpClient.FileMode = false;
    return false;  // the client removes a partial file
  }
  Transferring = false;
  HttpClient.FileMode = false;
  Status.FileBytes = static_cast<int32_t>(std::min<int64_t>(HttpClient.BytesReceived(), std::numeric_limits<int32_t>::max()));

  // The game opens what arrived once it has closed, so nothing unverified may stay: an
  // error page, a short or long file, or a digest mismatch is removed and counts as failed.
  bool good = status >= 200 && status <= 299;
  if (good && Status.FileSize > 0) good = plat::FileSize(path) == Status.FileSize;
  if (good && !entry.Sha256.empty()) good = FileSha256(path) == entry.Sha256;
  if (!good) {
    plat::DeleteFile(path);
    return false;
  }
  return true;
}

int32_t TUpdateSession::DoneBytesSoFar() const {
  const int64_t sum = int64_t{Status.DoneBytes} + (Transferring ? Status.FileBytes : 0);
  return static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

void TUpdateSession::PacketRecvd() {
  Status.FileBytes = static_cast<int32_t>(std::min<int64_t>(HttpClient.BytesReceived(), std::numeric_limits<int32_t>::max()));
}

void TUpdateSession::Cancel(bool flag) {
  HttpClient.Abort();
  CancelRequested = flag;
}
