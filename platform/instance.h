// The single-instance guard: the first copy of the program holds an flock on
// "<name>.lock" in the runtime folder ($XDG_RUNTIME_DIR, else a private per-user folder in
// the temporary folder) and listens on a Unix socket
// "<name>.sock" (mode 0600); a second copy finds the lock taken and sends "restore" or
// "terminate" to the first. Only messages from the same user are accepted, and only those two
// words. The listener runs on its own thread and hands each message to the main loop
// (PostToMain), so handlers run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace plat {

class SingleInstance {
 public:
  // `name` must be a plain file name; `folder` "" = UserRuntimeDir().
  explicit SingleInstance(std::string name, std::string folder = "");
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this is the first copy (the lock is now held). False when another copy holds it
  // or the lock file cannot be made (then the program runs unguarded, as the original ignores
  // a failed mutex).
  bool Acquire();
  bool Owner() const;
  // After a failed Acquire: true when another copy holds the lock (this copy must end),
  // false when no lock could be made at all.
  bool HeldByAnother() const;
  // Starts listening (the owner only); onMessage gets "restore" or "terminate" on the main
  // thread. False when the socket could not be set up.
  bool Listen(std::function<void(const std::string&)> onMessage);
  // From a second copy: delivers the message to the first. False when nobody listens or the
  // first does not take it within half a second (a flooded socket never holds us up).
  bool SendToRunning(const std::string& message);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
