// A fresh folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace zvtest {

// Owns one folder under the system's temporary path for its lifetime. Copying is deleted because
// two owners would remove the same folder.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = (base / ("zv-test-" + std::to_string(rd()) + std::to_string(rd()))).string();
      // False means the folder already exists, so new numbers are drawn instead of sharing it.
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    // With an error code remove_all reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace zvtest
