#include "internet/update.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>

#include "internet/files.h"
#include "internet/service_host.h"
#include "internet/strings.h"
#include "internet/transfer_limits.h"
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

// A declared size: decimal digits only, within the cap of one file; none otherwise. A size
// that does not parse would switch the size check off, so such an entry is refused.
std::optional<int64_t> ParseDeclaredSize(std::string_view size) {
  if (size.empty() || size.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : size) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > kMaxUpdateFileBytes) return std::nullopt;
  return v;
}

int64_t DeclaredSize(const std::string& size) { return ParseDeclaredSize(size).value_or(0); }

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

// A name for the file in transfer, in the download folder itself so the final rename stays on
// one file system. It starts with a dot, which no name from the service may, so it can never
// be an update file's name.
std::string TransferName() {
  static std::mt19937_64 random{std::random_device{}()};
  static const char kHex[] = "0123456789abcdef";
  std::string name = ".telvanet3-";
  uint64_t bits = random();
  for (int i = 0; i < 16; ++i, bits >>= 4) name.push_back(kHex[bits & 15]);
  return name + ".part";
}

// Transfer files a killed run left behind; they are ours by their name alone.
void RemoveStaleTransfers(const std::string& folder) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(".telvanet3-", 0) == 0 && name.size() > 5 &&
        name.compare(name.size() - 5, 5, ".part") == 0) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

bool PathTaken(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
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
  std::string* fields[] = {&file.FileName,  &file.Title, &file.Component, &file.Version,
                           &file.PriceKind, &file.Price, &file.Location,  &file.Size};
  for (std::string* f : fields) {
    // A field ending in "|" would run into its separator in the written-back form, which
    // then reads differently: such a line is no entry.
    if (!CutField(rest, *f) || (!f->empty() && f->back() == '|')) {
      file = TUpdateFile{};
      return false;
    }
  }
  if (!IsPlainServiceFileName(file.FileName) || !ParseDeclaredSize(file.Size)) {
    file = TUpdateFile{};
    return false;
  }
  // The digest field is optional; one that is there must be a digest, or the entry would
  // pass unchecked.
  std::string digest;
  if (CutField(rest, digest) && !digest.empty()) {
    if (!IsSha256Hex(digest)) {
      file = TUpdateFile{};
      return false;
    }
    for (char& c : digest) c = plat::LowCase1251(c);
    file.Sha256 = digest;
  }
  return true;
}

std::string FormatUpdateFile(const TUpdateFile& file) {
  std::string out;
  for (const std::string* f : {&file.FileName, &file.Title, &file.Component, &file.Version,
                               &file.PriceKind, &file.Price, &file.Location, &file.Size}) {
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

bool ParseExsistsComponent(const std::string& line, TExsistsComponent& component) {
  component = TExsistsComponent{};
  std::string_view rest = line;
  for (std::string* f : {&component.Component, &component.Version}) {
    if (!CutField(rest, *f)) {
      *f = TrimSpaces(rest);
      rest = {};
    }
    // As in the update list: a field ending in "|" would run into its separator.
    if (!f->empty() && f->back() == '|') {
      component = TExsistsComponent{};
      return false;
    }
  }
  return true;
}

std::string FormatExsistsComponent(const TExsistsComponent& component) {
  return component.Component + std::string(kSeparator) + component.Version + std::string(kSeparator);
}

void TExsistList::ParseCurrent() {
  Current = TExsistsComponent{};
  if (Index < 0 || Index >= Lines.Count()) {
    Line.clear();
    return;
  }
  Line = Lines[Index];
  ParseExsistsComponent(Line, Current);
}

void TExsistList::PutCurrent() {
  if (Index < 0 || Index >= Lines.Count()) return;
  Line = FormatExsistsComponent(Current);
  Lines.Put(Index, Line);
}

bool TExsistList::Add(const std::string& line) {
  TExsistsComponent component;
  if (!ParseExsistsComponent(line, component)) return false;
  Index = Lines.Add(FormatExsistsComponent(component));
  ParseCurrent();
  return true;
}

void TExsistList::LoadFromFile(const std::string& name) {
  const std::string path = plat::ToSlashes(plat::ToUtf8(TrimSpaces(name)));
  if (path.empty() || !plat::FileExists(path)) return;
  plat::TStringList lines;
  lines.LoadFromFile(plat::ResolvePath(path));
  Lines.Clear();
  TExsistsComponent component;
  for (int32_t i = 0; i < lines.Count(); ++i)
    if (ParseExsistsComponent(lines[i], component)) Lines.Add(FormatExsistsComponent(component));
  Index = 0;
  ParseCurrent();
}

// ---- TUpdateSession

void ClearRcvdStatus(TRcvdStatus& status) { status = TRcvdStatus{}; }

TUpdateSession::TUpdateSession() : Host(ServiceHost()), DownloadDir(DefaultDownloadDir()) {}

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
  HttpClient.NoProxy = NoProxy;
  HttpClient.MaxBytes = -1;
  HttpClient.Deadline = 0;
}

int32_t TUpdateSession::FetchList() {
  int32_t status = 0;
  try {
    PrepareHTTP();
    LimitReply(HttpClient);
    status = HttpClient.Get(GetListURL());
  } catch (const plat::Exception&) {
    return -1;
  }
  if (status < 200 || status > 299) return -1;
  UpdateList.Clear();
  plat::TStringList lines;
  lines.SetText(HttpClient.Body());
  // Every later walk re-reads the list line by line: a bounded list keeps them short.
  for (int32_t i = 0; i < lines.Count() && UpdateList.Count() < kMaxUpdateEntries; ++i)
    UpdateList.Add(lines[i]);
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

int32_t TUpdateSession::SelectFiles(plat::TStringList& target, bool hideInstalled, int32_t kinds,
                                    bool showPrice) {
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
  RemoveStaleTransfers(plat::ExtractFilePath(LocalPath("x")));

  std::vector<std::string> names;
  int64_t total = 0;
  for (int32_t i = 0; i < titles.Count(); ++i) {
    if (!UpdateList.FindTitle(titles[i])) continue;
    names.push_back(UpdateList.Current.FileName);
    total += DeclaredSize(UpdateList.Current.Size);
  }
  Status.TotalSize = ToInt32(total);
  Status.FileCount = static_cast<int32_t>(names.size());
  CancelRequested = false;

  for (size_t i = 0; i < names.size(); ++i) {
    Status.CurrentFile = names[i];
    Status.FileIndex = static_cast<int32_t>(i + 1);
    if (CancelRequested) break;
    std::string written;
    if (DownloadFile(names[i], &written)) {
      ++Status.FilesDone;
      DoneList.Add(written);
      Status.DoneBytes += Status.FileBytes;
    } else {
      FailedList.Add(names[i]);
    }
  }
  return Status.FilesDone == Status.FileCount;
}

std::string TUpdateSession::LocalPath(const std::string& name) const {
  const std::string dir = TrimSpaces(DownloadDir).empty() ? DefaultDownloadDir() : DownloadDir;
  return plat::IncludeTrailingSlash(plat::ToSlashes(plat::ToUtf8(dir))) + plat::ToUtf8(name);
}

std::string TUpdateSession::GetFileURL(const std::string& name) {
  if (!UpdateList.FindFileName(name)) {
    Status.FileSize = 0;
    return "";
  }
  Status.FileSize = ToInt32(DeclaredSize(UpdateList.Current.Size));
  return "http://" + EncodeLocation(UpdateList.Current.Location) +
         UrlEncode(UpdateList.Current.FileName);
}

bool TUpdateSession::DownloadFile(const std::string& name, std::string* written) {
  Status.FileBytes = 0;
  // The name becomes a path in the download folder: it must not reach outside it.
  if (!IsPlainServiceFileName(name)) return false;
  const std::string url = GetFileURL(name);
  if (url.empty()) return false;
  const TUpdateFile entry = UpdateList.Current;
  const int64_t size = DeclaredSize(entry.Size);
  const std::string path = LocalPath(entry.FileName);
  const std::string folder = plat::ExtractFilePath(path);
  try {
    plat::ForceDirectories(folder);
  } catch (const plat::Exception&) {
    return false;
  }
  std::string part;
  for (int attempt = 0; attempt < 8 && part.empty(); ++attempt) {
    part = plat::IncludeTrailingSlash(folder) + TransferName();
    if (PathTaken(part)) part.clear();
  }
  if (part.empty()) return false;

  // The body goes into a new file of its own (the client refuses links and existing names);
  // only a complete, checked file takes the update's name.
  HttpClient.FileMode = true;
  HttpClient.FileName = part;
  HttpClient.MaxBytes = size;  // passing the declared size aborts the transfer
  HttpClient.Deadline = FileDeadline(TimeOut, size);
  int32_t status = 0;
  Transferring = true;
  auto restore = [this] {
    Transferring = false;
    HttpClient.FileMode = false;
    HttpClient.MaxBytes = -1;
    HttpClient.Deadline = 0;
  };
  try {
    status = HttpClient.Get(url);
  } catch (const plat::Exception&) {
    restore();
    return false;  // the client removes a partial file
  }
  restore();
  Status.FileBytes = ToInt32(HttpClient.BytesReceived());

  // The game opens what arrived once it has closed, so nothing unverified may stay: an
  // error page, a short or long file, or a digest mismatch is removed and counts as failed.
  bool good = status >= 200 && status <= 299 && plat::FileSize(part) == size;
  if (good && !entry.Sha256.empty()) good = FileSha256(part) == entry.Sha256;
  if (good) {
    // A link planted under the final name is replaced itself; its target is never touched.
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    good = !ec;
  }
  if (!good) {
    plat::DeleteFile(part);
    return false;
  }
  if (written) *written = entry.FileName;
  return true;
}

int32_t TUpdateSession::DoneBytesSoFar() const {
  const int64_t sum = int64_t{Status.DoneBytes} + (Transferring ? Status.FileBytes : 0);
  return ToInt32(sum);
}

void TUpdateSession::PacketRecvd() { Status.FileBytes = ToInt32(HttpClient.BytesReceived()); }

void TUpdateSession::Cancel(bool flag) {
  HttpClient.Abort();
  CancelRequested = flag;
}
