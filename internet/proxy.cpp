#include "internet/proxy.h"

#include <cstdlib>

#include "internet/strings.h"
#include "platform/cp1251.h"

namespace {

// The first of the variables that is set and not blank.
std::string Environment(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    const char* v = std::getenv(name);
    if (v && !TrimSpaces(v).empty()) return TrimSpaces(v);
  }
  return {};
}

// "scheme://user:password@host:port/path" down to "host:port". Our client speaks to the proxy
// in plain HTTP; credentials are not carried.
std::string HostPortOfUrl(std::string url) {
  const size_t scheme = url.find("://");
  if (scheme != std::string::npos) url.erase(0, scheme + 3);
  const size_t path = url.find('/');
  if (path != std::string::npos) url.erase(path);
  const size_t at = url.rfind('@');
  if (at != std::string::npos) url.erase(0, at + 1);
  return url;
}

}  // namespace

void SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close != std::string::npos) {
      host = text.substr(1, close - 1);
      port = close + 1 < text.size() && text[close + 1] == ':' ? text.substr(close + 2) : "";
      return;
    }
  }
  const size_t colon = text.find(':');
  host = text.substr(0, colon);
  port = colon == std::string::npos ? "" : text.substr(colon + 1);
}

TInternetOption::TInternetOption() { Registry.SetRootKey(plat::RootKey::HKEY_CURRENT_USER); }

TInternetOption::TInternetOption(const std::string& databasePath) : Registry(databasePath) {
  Registry.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
}

void TInternetOption::AddEntry(const std::string& protocol, const std::string& hostAndPort) {
  std::string host;
  std::string port;
  SplitHostPort(hostAndPort, host, port);
  Protocols.Add(protocol);
  Hosts.Add(host);
  Ports.Add(port);
}

bool TInternetOption::ReadEnvironment() {
  Entries.Clear();
  Protocols.Clear();
  Hosts.Clear();
  Ports.Clear();
  NoProxy = Environment("no_proxy", "NO_PROXY");
  ProxyServer = Environment("http_proxy", "HTTP_PROXY");
  Enabled = !ProxyServer.empty();
  if (!Enabled) return true;
  std::string hostAndPort = HostPortOfUrl(ProxyServer);
  std::string host;
  std::string port;
  SplitHostPort(hostAndPort, host, port);
  if (TrimSpaces(host).empty()) {
    Enabled = false;  // nothing to connect to: go direct
    return true;
  }
  // curl's default proxy port, for "http://proxy" without one.
  if (port.empty()) hostAndPort += ":1080";
  Entries.Add(hostAndPort);
  AddEntry("http", hostAndPort);
  return true;
}

bool TInternetOption::ReadProxy() {
  try {
    // Nothing here creates the Windows key: its absence is the ordinary Linux machine.
    if (!Registry.KeyExists(std::string("\\") + kInternetSettingsKey)) return ReadEnvironment();
    if (!Registry.OpenKeyReadOnly(std::string("\\") + kInternetSettingsKey)) return false;
    NoProxy.clear();
    int32_t n = 0;
    if (Registry.GetDataInfo("ProxyEnable", LastValueInfo)) {
      if (LastValueInfo.RegData == plat::TRegDataType::rdInteger) {
        n = Registry.ReadInteger("ProxyEnable");
      } else if (LastValueInfo.RegData == plat::TRegDataType::rdBinary) {
        try {
          const std::string data = Registry.ReadBinary("ProxyEnable");
          n = data.empty() ? 0 : static_cast<unsigned char>(data[0]);
        } catch (const plat::Exception&) {
          n = 0;
        }
      }
    }
    Enabled = n == 1;
    if (!Enabled) return true;
    if (!Registry.ValueExists("ProxyServer")) {
      Enabled = false;
      return false;
    }
    ProxyServer = Registry.ReadString("ProxyServer");
    SplitStr(ProxyServer, Entries, ";");
    Protocols.Clear();
    Hosts.Clear();
    Ports.Clear();
    for (int32_t i = 0; i < Entries.Count(); ++i) {
      const std::string& e = Entries[i];
      const size_t eq = e.find('=');
      AddEntry(eq == std::string::npos ? "" : e.substr(0, eq),
               eq == std::string::npos ? e : e.substr(eq + 1));
    }
    // A single host-and-port setting serves every protocol.
    if (Entries.Count() == 1) Protocols.Put(0, "all");
    return true;
  } catch (const plat::Exception&) {
    return false;
  }
}

bool TInternetOption::GetProxy(const std::string& protocol, std::string& host, int32_t& port) {
  if (!Enabled || Entries.Count() == 0) return false;
  auto take = [&](int32_t i) {
    const auto p = StrToIntStrict(TrimSpaces(Ports[i]));
    if (!p) throw plat::EConvertError("'" + Ports[i] + "' is not a valid integer value");
    host = TrimSpaces(Hosts[i]);
    port = *p;
    return true;
  };
  if (Entries.Count() == 1) return take(0);
  for (int32_t i = 0; i < Protocols.Count(); ++i)
    if (plat::SameText(Protocols[i], protocol)) return take(i);
  host = "127.0.0.1";
  port = 80;
  return false;
}
