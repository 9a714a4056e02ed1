// The host name of the game's web service (world top list, connection check, update list):
// one setting for the whole library, the registry value "ServiceHost" under
// HKEY_CURRENT_USER "SOFTWARE\Morvaste\Telvanet3", with a built-in default when unset.
#pragma once

#include <string>

inline constexpr const char* kDefaultServiceHost = "www.morvaste.com";

// The configured host, or the default when the value is missing, empty or unreadable.
std::string ServiceHost();
