/*
 * Builds script addresses on the service host and fetches them through one HttpClient, which
 * PrepareHTTP sets from the public fields before each request. The score reply is read as a bare
 * number, while the connection check and the submission go through ParseHTTPResult. Exceptions of
 * the platform library end as failure returns, and LastURL keeps the address last asked for.
 */
#include "internet/world_top_list.h"

#include "internet/reply_parser.h"
#include "internet/service_host.h"
#include "internet/strings.h"
#include "internet/transfer_limits.h"
#include "platform/cp1251.h"
#include "platform/registry.h"

namespace {

bool IsSuccess(int32_t status) { return status >= 200 && status <= 299; }

}  // namespace

TTopList::TTopList() : Host(ServiceHost()) { HttpClient.TimeOut = 5000; }

TTopList::~TTopList() { HttpClient.Abort(); }

void TTopList::PrepareHTTP() {
  HttpClient.Port = Port;
  HttpClient.FileMode = false;
  HttpClient.NoProxy = NoProxy;
  LimitReply(HttpClient);
  if (UseProxy) {
    HttpClient.ProxyHost = ProxyHost;
    HttpClient.ProxyPort = ProxyPort;
  }
}

int32_t TTopList::GetLastScore() {
  int32_t status = 0;
  try {
    PrepareHTTP();
    LastURL = "http://" + Host + "/" + GetLastScript;
    HttpClient.TimeOut = 5000;
    LimitReply(HttpClient);
    status = HttpClient.Get(LastURL);
  } catch (const plat::Exception&) {
    return -1;
  }
  // Filled by hand, as this reply skips ParseHTTPResult, and before the checks, so a 404 still
  // leaves its code and text here. After an exception the earlier result stays.
  THTTPResult& r = LastHTTPResult();
  r.Code = status;
  r.Message = plat::FromUtf8("Отклик сервера: ") + HttpClient.Body();
  if (!IsSuccess(status) || HttpClient.Body().empty()) return -1;
  return StrToIntStrict(HttpClient.Body()).value_or(-1);
}

bool TTopList::CheckConnection() {
  int32_t status = 0;
  try {
    PrepareHTTP();
    LastURL = "http://" + Host + "/cgi-bin/check_internet.pl";
    status = HttpClient.Get(LastURL);
  } catch (const plat::Exception&) {
    return false;
  }
  return IsSuccess(status) && ParseHTTPResult(HttpClient.Body());
}

std::string TTopList::SubmissionQuery(const TNewPlayer& player) {
  // Trimming must come before encoding, which would hide the outer spaces: a score of " 1200 "
  // goes out as "sc=1200".
  return "tm=" + UrlEncode(TrimSpaces(player.Subject)) +
         "&eml=" + UrlEncode(TrimSpaces(player.Email)) +
         "&sc=" + UrlEncode(TrimSpaces(player.Score)) +
         "&lv=" + UrlEncode(TrimSpaces(player.Difficulty)) +
         "&rk=" + UrlEncode(TrimSpaces(player.Rank)) +
         "&ml=" + UrlEncode(TrimSpaces(player.Medals));
}

int32_t TTopList::SendNewPlayer(const TNewPlayer& player) {
  int32_t status = 0;
  try {
    PrepareHTTP();
    LastURL = "http://" + Host + "/" + SetNewScript + "?" + SubmissionQuery(player);
    status = HttpClient.Get(LastURL);
  } catch (const plat::Exception&) {
    return -1;
  }
  // Value is read only once this reply has parsed; otherwise it could stem from an earlier
  // request.
  if (IsSuccess(status) && ParseHTTPResult(HttpClient.Body())) return LastHTTPResult().Value;
  return -1;
}

std::string ReadPlayerEmail(const std::string& key) {
  try {
    plat::Registry reg;
    reg.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(key)) return "";
    // The type is checked before reading, so a value that holds no text gives "".
    const plat::TRegDataType type = reg.GetDataType("PlayerEmail");
    if (type != plat::TRegDataType::rdString && type != plat::TRegDataType::rdExpandString)
      return "";
    return reg.ReadString("PlayerEmail");
  } catch (const plat::Exception&) {
    return "";
  }
}
