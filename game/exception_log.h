// The program's text log ("Exception.Log"): every caught exception and engine event as one
// line "Class <tag> with message '<text>'." ending in CR LF. It is appended to across runs
// until a write finds it at 1 MB or more; the write after that one empties it. A failed
// write switches logging off for the rest of the run. Writes come from the main thread and
// from the frame timer's worker, so they are serialised.
//
// Owns: the log's path, its size seen by the last write, the logging switch.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

// Class name of an exception as the log prints it ("Exception" for foreign classes).
std::string ExceptionClassName(const std::exception& e);

class TExceptionLog {
 public:
  static constexpr int64_t kMaxSize = 1048576;

  explicit TExceptionLog(std::string path = {}) : path_(std::move(path)) {}

  void SetPath(std::string path);
  const std::string& Path() const { return path_; }
  bool Enabled() const;
  void SetEnabled(bool on);
  int64_t LastSize() const;

  void WriteLog(const std::string& tag, const std::string& text);

  // Held, the log keeps its lines until Release: true writes them (and goes on writing),
  // false drops them and switches the log off. A second copy of the program holds its
  // lines until it knows it is the only one, so it never writes into the first one's log.
  void Hold();
  void Release(bool write);
  bool Held() const;

 private:
  void Append(const std::string& line);

  mutable std::mutex mutex_;
  std::string path_;
  bool enabled_ = true;
  bool held_ = false;
  std::vector<std::string> heldLines_;
  int64_t lastSize_ = 0;
};
