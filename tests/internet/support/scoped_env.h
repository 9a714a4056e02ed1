// Sets (or unsets, with nullptr) environment variables for one test and puts the previous
// values back afterwards, so tests of the proxy variables neither see the machine's own
// settings nor leave theirs behind.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zvtest {

class ScopedEnv {
 public:
  using Vars = std::vector<std::pair<const char*, const char*>>;
  ScopedEnv(const char* name, const char* value) : ScopedEnv(Vars{{name, value}}) {}
  explicit ScopedEnv(const Vars& vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      Put(name, value);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      Put(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Every proxy variable cleared (the machine's own must not reach a test), then `more`.
  static Vars WithoutProxy(const Vars& more = {}) {
    Vars v = {{"http_proxy", nullptr},
              {"HTTP_PROXY", nullptr},
              {"no_proxy", nullptr},
              {"NO_PROXY", nullptr}};
    v.insert(v.end(), more.begin(), more.end());
    return v;
  }

 private:
  static void Put(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zvtest
