#include "internet/service_host.h"

#include "internet/strings.h"
#include "platform/registry.h"

std::string ServiceHost() {
  try {
    plat::Registry reg;
    if (reg.OpenKeyReadOnly("SOFTWARE\\Morvaste\\Telvanet3") &&
        reg.GetDataType("ServiceHost") == plat::TRegDataType::rdString) {
      std::string host = DeleteSpaces(reg.ReadString("ServiceHost"));
      if (!host.empty()) return host;
    }
  } catch (const plat::Exception&) {
    // A damaged store leaves the built-in host.
  }
  return kDefaultServiceHost;
}
