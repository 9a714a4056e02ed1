#include "internet/proxy.h"

#include "internet/strings.h"
#include "platform/cp1251.h"

TInternetOption::TInternetOption() { Registry.SetRootKey(plat::RootKey::HKEY_CURRENT_USER); }

TInternetOption::TInternetOption(const std::string& databasePath) : Registry(databasePath) {
  Registry.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
}

bool TInternetOption::ReadProxy() {
  try {
    if (!Registry.OpenKeyReadOnly(std::string("\\") + kInternetSettingsKey)) return false;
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
      const size_t hostStart = eq == std::string::npos ? 0 : eq + 1;
      const size_t colon = e.find(':', hostStart);
      Protocols.Add(eq == std::string::npos ? "" : e.substr(0, eq));
      Hosts.Add(e.substr(hostStart, colon == std::string::npos ? std::string::npos : colon - hostStart));
      Ports.Add(colon == std::string::npos ? "" : e.substr(colon + 1));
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
