// Small helpers of the resource-format tests: a temporary folder and archives in memory.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/resources/archive.h"
#include "platform/stream.h"

// Owns a folder with a random name for the length of a test. The destructor deletes it with all
// its contents, so keep one instance per folder and declare it before whatever uses its files.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("zv_res_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code remove_all reports failure without throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Path(const std::string& name = {}) const { return (path_ / name).string(); }
  // Ends in a slash, unlike path_ itself, so that it can be passed on as a directory prefix.
  std::string Dir() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

inline std::unique_ptr<TGPResource> OpenInMemory(const std::string& bytes,
                                                 uint16_t mode = plat::fmOpenRead) {
  return std::make_unique<TGPResource>(std::make_unique<plat::TMemoryStream>(bytes), mode,
                                       "memory");
}

inline std::string Bytes(plat::TMemoryStream& s) { return s.Data(); }

// Reads a little-endian value; the caller must make sure that four bytes exist from `at`. The
// casts to uint8_t stop a byte such as 0xFF from being sign-extended over its neighbours.
inline int32_t GetI32(const std::string& bytes, size_t at) {
  return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) |
                              static_cast<uint8_t>(bytes[at + 1]) << 8 |
                              static_cast<uint8_t>(bytes[at + 2]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}
