// The proxy reader: the user's proxy settings from the Internet Settings key of the
// registry store (HKEY_CURRENT_USER), so that both HTTP clients of the library go through the
// same proxy. "ProxyServer" is "host:port" for every protocol, or "proto=host:port" entries
// separated by ";".
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"
#include "platform/string_list.h"

inline constexpr const char* kInternetSettingsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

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

  // False when the key is missing, or the proxy is on without a server value.
  bool ReadProxy();
  // The proxy of a protocol; without a matching entry "127.0.0.1":80 and false. A port
  // that is not a number raises plat::EConvertError.
  bool GetProxy(const std::string& protocol, std::string& host, int32_t& port);
};
