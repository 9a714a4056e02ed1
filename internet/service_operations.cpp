#include "internet/service_operations.h"

#include <memory>

#include "internet/files.h"
#include "internet/proxy.h"
#include "internet/strings.h"
#include "internet/update.h"
#include "internet/world_top_list.h"
#include "platform/cp1251.h"
#include "platform/files.h"

namespace {

// The service objects, from ServicesCreate to ServicesFree.
struct Services {
  std::unique_ptr<TInternetOption> proxy;
  std::unique_ptr<TTopList> topList;
  std::unique_ptr<TUpdateSession> update;
};

Services& TheServices() {
  static Services services;
  return services;
}

TUpdateSession& Session() {
  if (!TheServices().update) throw plat::Exception("The update session does not exist");
  return *TheServices().update;
}

const std::string kCrLf = "\r\n";

std::string LinesWithCrLf(const plat::TStringList& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) out += list[i] + kCrLf;
  return out;
}

template <class Client>
void HandProxy(TInternetOption& proxy, Client& client) {
  client.UseProxy = false;
  client.NoProxy = proxy.NoProxy;
  if (!proxy.Enabled) return;
  // A list without an http entry means no proxy for us; its fallback 127.0.0.1:80 would send
  // every request to whatever listens on this machine.
  std::string host;
  int32_t port = 0;
  if (!proxy.GetProxy("http", host, port)) return;
  client.UseProxy = true;
  client.ProxyHost = host;
  client.ProxyPort = port;
}

}  // namespace

bool ServicesCreate() {
  Services& s = TheServices();
  s.proxy = std::make_unique<TInternetOption>();
  try {
    s.topList = std::make_unique<TTopList>();
  } catch (const std::exception&) {
    s.topList.reset();
  }
  try {
    s.update = std::make_unique<TUpdateSession>();
  } catch (const std::exception&) {
    s.update.reset();
  }
  const bool ok = s.proxy->ReadProxy();
  if (ok) {
    if (s.topList) HandProxy(*s.proxy, *s.topList);
    if (s.update) HandProxy(*s.proxy, *s.update);
  }
  return ok;
}

void ServicesFree() {
  Services& s = TheServices();
  s.update.reset();
  s.topList.reset();
  s.proxy.reset();
}

void ServicesApplySetup(const TInternetSetupText& setup, const std::string& langCode) {
  Services& s = TheServices();
  if (s.topList) {
    s.topList->Host = plat::AnsiLowerCase(setup.Host);
    s.topList->GetLastScript = plat::AnsiLowerCase(setup.GetLastScript);
    s.topList->SetNewScript = plat::AnsiLowerCase(setup.SetNewScript);
    s.topList->Port = setup.Port;
  }
  if (s.update) {
    TUpdateSession& u = *s.update;
    u.Host = plat::AnsiLowerCase(setup.Host);
    u.Version = setup.Version;
    u.LangCode = langCode;
    u.UpdateScript = plat::AnsiLowerCase(setup.UpdateScript);
    u.Port = setup.Port;
    u.TimeOut = setup.TimeOut;
    u.Product = plat::AnsiLowerCase(setup.Product);
    u.DownloadDir = TrimSpaces(setup.DownloadDir);
    if (u.DownloadDir.empty()) u.DownloadDir = DefaultDownloadDir();
    plat::ForceDirectories(plat::ToSlashes(plat::ToUtf8(u.DownloadDir)));
    if (langCode == "rus")
      u.FreeText = plat::FromUtf8("Бесплатно");
    else if (langCode == "grm")
      u.FreeText = "Kostenlos";
    else
      u.FreeText = "Free";
  }
}

bool ServiceCheckConnection() {
  return TheServices().topList ? TheServices().topList->CheckConnection() : false;
}

int32_t ServiceGetTopListLastScore() {
  return TheServices().topList ? TheServices().topList->GetLastScore() : -1;
}

int32_t ServiceSendToTopList(const TPlayerText& player) {
  if (!TheServices().topList) return -1;
  TNewPlayer p;
  p.Email = ReadPlayerEmail(LibraryState().CurrentSetup.RegistryKey);
  p.Difficulty = player.Difficulty;
  p.Score = player.Score;
  p.Rank = player.Rank;
  p.Medals = TrimSpaces(player.Medals);
  p.Subject = player.Subject;
  return TheServices().topList->SendNewPlayer(p);
}

void ServiceShowTopList() {
  const TLibraryState& st = LibraryState();
  RunProgram("http://" + st.CurrentSetup.Host +
             "/cgi-bin/get_top.pl?lng=" + UrlEncode(st.LangCode));
}

int32_t ServiceCheckUpdates() {
  return TheServices().update ? TheServices().update->FetchList() : -1;
}

std::string ServiceGetUpdateList(const TUpdateFilter& filter, int32_t& count) {
  count = -1;
  if (!TheServices().update) return {};
  int32_t kinds = 0;
  if (filter.Free) kinds |= TUpdateSession::kFree;
  if (filter.Shareware) kinds |= TUpdateSession::kShareware;
  if (filter.Paid) kinds |= TUpdateSession::kPaid;
  plat::TStringList list;
  count = TheServices().update->SelectFiles(list, filter.HideInstalled != 0, kinds,
                                            filter.ShowPrice != 0);
  if (count <= 0) return {};
  std::string text = LinesWithCrLf(list);
  text.resize(text.size() - kCrLf.size());
  return text;
}

int32_t ServiceDownloadUpdates(bool hideInstalled) {
  return TheServices().update ? TheServices().update->DownloadAll(hideInstalled) : 0;
}

int32_t ServiceDownloadSelected(const std::string& titles) {
  if (!TheServices().update) return -1;
  plat::TStringList list;
  list.SetText(titles);
  TheServices().update->DownloadFiles(list);
  return TheServices().update->Status.FilesDone;
}

void ServiceGetDownloadStatus(TCurrentDownloadStatus& status) {
  const TUpdateSession& u = Session();
  AssignBstr(status.CurrentFile, u.Status.CurrentFile);
  status.FileIndex = u.Status.FileIndex;
  status.FileCount = u.Status.FileCount;
  status.FileSize = u.Status.FileSize;
  status.FileBytes = u.Status.FileBytes;
  status.TotalSize = u.Status.TotalSize;
  status.DoneBytes = u.DoneBytesSoFar();
  status.FilesDone = u.Status.FilesDone;
  AssignBstr(status.Done, LinesWithCrLf(u.DoneList));
  AssignBstr(status.Failed, LinesWithCrLf(u.FailedList));
}

void ServiceCancelDownload(bool cancel) { Session().Cancel(cancel); }

void ServiceLoadExistsList(const std::string& fileName) {
  Session().ExsistList.LoadFromFile(fileName);
}

void ServiceAddExistsComponent(const std::string& component, const std::string& version) {
  // A name the line cannot hold (a "||" inside, a "|" at its end) would be read back as
  // another component or version: it is not added.
  const std::string line = component + "||" + version + "||";
  TExsistsComponent parsed;
  if (!ParseExsistsComponent(line, parsed) || parsed.Component != TrimSpaces(component) ||
      parsed.Version != TrimSpaces(version))
    return;
  Session().ExsistList.Add(line);
}

void ServiceGetExistsList(std::string& components, std::string& versions) {
  components.clear();
  versions.clear();
  TExsistList& list = Session().ExsistList;
  for (int32_t i = 0; i < list.Count(); ++i) {
    list.Go(i);
    components += list.Current.Component + kCrLf;
    versions += list.Current.Version + kCrLf;
  }
}

TTopList* ServicesTopList() { return TheServices().topList.get(); }
TUpdateSession* ServicesUpdateSession() { return TheServices().update.get(); }
