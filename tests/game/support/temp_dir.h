// A fresh temporary folder per test, unique across processes (several worktrees may run the
// same tests at once), removed at the end.
#pragma once

#include <filesystem>
#include <random>
#include <string>

class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            (prefix + "_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A path for a test's folder, unique across processes; the caller creates and removes it.
inline std::filesystem::path UniqueTempPath(const std::string& prefix) {
  std::random_device rd;
  return std::filesystem::temp_directory_path() /
         (prefix + "_" + std::to_string(rd()) + "_" + std::to_string(rd()));
}
