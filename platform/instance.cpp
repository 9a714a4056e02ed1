/*
 * An flock settles which copy owns the name, and a socket beside the lock file carries messages to
 * that owner. The constructor works out the two paths; Acquire takes the lock, and Listen, which
 * needs it, binds the socket and starts the thread that runs Serve. SendToRunning is the client
 * side and needs no lock. The descriptors Serve uses are set before its thread starts and closed
 * after it is joined, so no mutex guards them.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/app.h"
#include "platform/files.h"

namespace plat {

namespace {

bool AllowedMessage(const std::string& m) { return m == "restore" || m == "terminate"; }

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too: Linux has 108 bytes here, so 107 characters pass and 108
  // are refused.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

struct SingleInstance::Impl {
  std::string lockPath, sockPath;
  bool valid = false;
  int lockFd = -1;
  int listenFd = -1;
  int stopPipe[2] = {-1, -1};
  bool owner = false;
  bool heldByAnother = false;
  std::thread listener;

  void Serve(std::function<void(const std::string&)> onMessage) {
    for (;;) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the listening socket, so waiting clients cannot delay the shutdown.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ucred cred{};
      socklen_t len = sizeof cred;
      const bool sameUser = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
      std::string msg;
      if (sameUser) {
        // A short message; a client that sends nothing is dropped after a moment.
        timeval tv{0, 200000};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[32];
        for (;;) {
          const ssize_t r = ::read(c, buf, sizeof buf);
          // The client's close ends the message; a timeout or error ends it too, and whatever
          // arrived by then is still checked below.
          if (r <= 0) break;
          msg.append(buf, static_cast<size_t>(r));
          // The longest accepted word has 9 letters, so anything past 16 bytes is already refused;
          // one last read can bring msg to 48 at most.
          if (msg.size() > 16) break;
        }
      }
      ::close(c);
      // The lambda owns copies of both, so it can run after this Impl is gone.
      if (sameUser && AllowedMessage(msg)) PostToMain([onMessage, msg] { onMessage(msg); });
    }
  }
};

SingleInstance::SingleInstance(std::string name, std::string folder) : impl_(std::make_unique<Impl>()) {
  if (!IsPlainFileName(name)) return;
  std::string dir = folder.empty() ? UserRuntimeDir() : IncludeTrailingSlash(folder);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (folder.empty() && !(runtime && *runtime == '/')) {
    // The shared temporary folder: a private subfolder per user, so another user's copy
    // neither blocks ours nor receives our messages.
    dir = TempDir() + "zarvelune-" + std::to_string(::getuid()) + "/";
    ::mkdir(dir.c_str(), 0700);
    // mkdir also fails when the folder exists, so the outcome is judged here; lstat does not
    // follow links, and a link or another user's folder leaves valid false, which makes Acquire
    // and SendToRunning refuse.
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
  }
  impl_->lockPath = dir + name + ".lock";
  impl_->sockPath = dir + name + ".sock";
  impl_->valid = true;
}

SingleInstance::~SingleInstance() {
  if (impl_->listener.joinable()) {
    const char b = 1;
    if (::write(impl_->stopPipe[1], &b, 1) < 0) {
      // The pipe is ours; a failed write leaves nothing else to do than close below.
    }
    // The join comes before the closes below, or Serve could poll a descriptor number already
    // reused.
    impl_->listener.join();
  }
  for (int fd : impl_->stopPipe)
    if (fd >= 0) ::close(fd);
  // Done while the lock is still held: later, the unlink could remove a socket the next owner has
  // just bound.
  if (impl_->listenFd >= 0) {
    ::close(impl_->listenFd);
    ::unlink(impl_->sockPath.c_str());
  }
  if (impl_->lockFd >= 0) ::close(impl_->lockFd);  // releases the flock
}

bool SingleInstance::Acquire() {
  if (!impl_->valid) return false;
  if (impl_->owner) return true;
  impl_->lockFd = ::open(impl_->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (impl_->lockFd < 0) return false;
  if (::flock(impl_->lockFd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno; only EWOULDBLOCK means another holder.
    impl_->heldByAnother = errno == EWOULDBLOCK;
    ::close(impl_->lockFd);
    impl_->lockFd = -1;
    return false;
  }
  impl_->owner = true;
  return true;
}

bool SingleInstance::Owner() const { return impl_->owner; }

bool SingleInstance::HeldByAnother() const { return impl_->heldByAnother; }

bool SingleInstance::Listen(std::function<void(const std::string&)> onMessage) {
  if (!impl_->owner || impl_->listenFd >= 0) return false;
  sockaddr_un addr;
  if (!FillAddress(impl_->sockPath, addr)) return false;
  // We hold the lock, so a socket file left there belongs to a copy that died.
  ::unlink(impl_->sockPath.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const mode_t old = ::umask(0077);  // the socket is created 0600
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(fd, 4) != 0 || ::pipe2(impl_->stopPipe, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  ::chmod(impl_->sockPath.c_str(), 0600);
  impl_->listenFd = fd;
  impl_->listener = std::thread([this, onMessage = std::move(onMessage)] { impl_->Serve(onMessage); });
  return true;
}

bool SingleInstance::SendToRunning(const std::string& message) {
  if (!impl_->valid || !AllowedMessage(message)) return false;
  sockaddr_un addr;
  if (!FillAddress(impl_->sockPath, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Bounds the connect and the write when the first copy's queue is full.
  timeval tv{0, 500000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // True means the bytes were handed to the socket, not that the handler ran; the close below
  // tells Serve the message is complete.
  ok = ok && ::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
  ::close(fd);
  return ok;
}

}  // namespace plat
