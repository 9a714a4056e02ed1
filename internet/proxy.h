// The proxy reader: the user's proxy settings, so that both HTTP clients of the library go
// through the same proxy. Where the store holds the Internet Settings key (HKEY_CURRENT_USER)
// its values rule: "ProxyServer" is "host:port" for every protocol, or "proto=host:port"
// entries separated by ";" (an IPv6 host in brackets, "[::1]:8080"). Without that key the
// settings come the way Linux programs take them: http_proxy (else HTTP_PROXY), a URL such as
// "http://proxy:3128/", with no_proxy (else NO_PROXY) naming the hosts reached directly; no
// variable means no proxy.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"
#include "platform/string_list.h"

inline constexpr const char* kInternetSettingsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class TInternetOption {
 public:
  TInternetOption();
  explicit TInternetOption(const std::string& databasePath);

  plat::Registry Registry;
  std::string ProxyServer;
  bool Enabled = false;
  plat::TRegDataInfo LastValueInfo;
  plat::TStringList Entries;
  plat::TStringList Protocols;
  plat::TStringList Hosts;
  plat::TStringList Ports;
  // Hosts that bypass the proxy, comma-separated (from no_proxy; "" with the registry).
  std::string NoProxy;

  // False when the key exists but cannot be read, or the proxy is on without a server value.
  bool ReadProxy();
  // The proxy of a protocol; without a matching entry "127.0.0.1":80 and false. A port
  // that is not a number raises plat::EConvertError.
  bool GetProxy(const std::string& protocol, std::string& host, int32_t& port);

 private:
  bool ReadEnvironment();
  void AddEntry(const std::string& protocol, const std::string& hostAndPort);
};

// "host:port" or "[v6 address]:port" split at the port's colon; the brackets are dropped.
void SplitHostPort(const std::string& text, std::string& host, std::string& port);
