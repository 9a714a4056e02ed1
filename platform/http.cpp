#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/files.h"

namespace plat {

namespace {

// The curl functions we call (without their "curl_"), taken from the library with the first
// request: it and its two dozen libraries would otherwise load, and initialise TLS, with every
// start of the program.
#define ZV_CURL_FUNCTIONS(X)                                                                   \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror)  \
  X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform)  \
  X(multi_info_read) X(multi_poll)

struct CurlApi {
#define ZV_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  ZV_CURL_FUNCTIONS(ZV_CURL_POINTER)
#undef ZV_CURL_POINTER
};

std::atomic<bool> gCurlLoaded{false};

// Loads and initialises the library once per process (it stays); a request made without it
// fails with the reason.
const CurlApi& Curl() {
  static CurlApi api;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = dlopen(ZV_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      failure = std::string("The HTTP library cannot be loaded (") + (why ? why : ZV_CURL_SONAME) + ")";
      return;
    }
    gCurlLoaded = true;
#define ZV_CURL_RESOLVE(name)                                                              \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, "curl_" #name));        \
    if (api.name == nullptr && failure.empty()) failure = "The HTTP library " ZV_CURL_SONAME " lacks curl_" #name;
    ZV_CURL_FUNCTIONS(ZV_CURL_RESOLVE)
#undef ZV_CURL_RESOLVE
    if (failure.empty() && api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      failure = "The HTTP library cannot be initialised";
  });
  if (!failure.empty()) throw EHttpError(failure);
  return api;
}

struct EasyDeleter {
  void operator()(CURL* c) const { Curl().easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { Curl().multi_cleanup(m); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Transfer {
  HttpClient* client = nullptr;
  std::string* body = nullptr;
  std::FILE* file = nullptr;
  int64_t* received = nullptr;
  uint64_t lastActivity = 0;
  int64_t maxBytes = -1;
  bool writeFailed = false;
  bool tooLarge = false;
};

// A new file for the body: O_EXCL refuses an existing name and O_NOFOLLOW a planted link, so
// a download can never be redirected onto another file of the user's.
std::FILE* CreateNewFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

// curl's proxy text: an IPv6 address needs its brackets.
std::string ProxyText(const std::string& host, int32_t port) {
  if (host.empty()) return {};
  std::string h = host;
  if (h.find(':') != std::string::npos && h.front() != '[') h = "[" + h + "]";
  return "http://" + h + ":" + std::to_string(port);
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->maxBytes >= 0 && *t->received + static_cast<int64_t>(n) > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  if (t->file) {
    if (std::fwrite(data, 1, n, t->file) != n) {
      t->writeFailed = true;
      return 0;  // makes curl stop the transfer
    }
  } else {
    t->body->append(data, n);
  }
  *t->received += static_cast<int64_t>(n);
  t->lastActivity = MonotonicMs();
  if (t->client->OnPacket) t->client->OnPacket(*t->received);
  return n;
}

size_t OnHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = MonotonicMs();
  return size * count;
}

}  // namespace

struct HttpClient::Impl {
  std::unique_ptr<CURLM, MultiDeleter> multi;
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

bool HttpLibraryLoaded() { return gCurlLoaded.load(); }

HttpClient::~HttpClient() = default;

void HttpClient::Abort() { abort_ = true; }

int32_t HttpClient::Get(const std::string& url) {
  if (running_) throw EHttpError("A request is already running");
  running_ = true;
  abort_ = false;
  status_ = 0;
  body_.clear();
  received_ = 0;
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{running_};

  const CurlApi& curl = Curl();
  std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
  if (!impl_->multi) impl_->multi.reset(curl.multi_init());
  if (!easy || !impl_->multi) throw EHttpError("Cannot start a request");
  std::unique_ptr<std::FILE, FileCloser> file;
  if (FileMode) {
    file.reset(CreateNewFile(FileName));
    if (!file) throw EHttpError("Cannot create file \"" + FileName + "\"");
  }
  Transfer t;
  t.client = this;
  t.body = &body_;
  t.file = file.get();
  t.received = &received_;
  t.lastActivity = MonotonicMs();
  t.maxBytes = MaxBytes;
  const uint64_t started = t.lastActivity;

  CURL* e = easy.get();
  curl.easy_setopt(e, CURLOPT_URL, url.c_str());
  curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
  curl.easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl.easy_setopt(e, CURLOPT_HEADERDATA, &t);
  if (Port > 0) curl.easy_setopt(e, CURLOPT_PORT, static_cast<long>(Port));
  // A declared length past the cap is refused before any byte arrives (curl reads 0 as none).
  if (MaxBytes > 0)
    curl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytes));
  // An explicit proxy or none at all: "" keeps curl away from the environment's settings.
  const std::string proxy = ProxyText(ProxyHost, ProxyPort);
  curl.easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  curl.easy_setopt(e, CURLOPT_NOPROXY, NoProxy.c_str());
  if (curl.multi_add_handle(impl_->multi.get(), e) != CURLM_OK)
    throw EHttpError("Cannot start a request");
  struct Detach {
    CURLM* m;
    CURL* e;
    ~Detach() { Curl().multi_remove_handle(m, e); }
  } detach{impl_->multi.get(), e};

  auto fail = [&](const std::string& why) -> int32_t {
    if (file) {
      file.reset();
      DeleteFile(FileName);
    }
    throw EHttpError(why);
  };

  int runningHandles = 1;
  CURLcode result = CURLE_OK;
  for (;;) {
    if (curl.multi_perform(impl_->multi.get(), &runningHandles) != CURLM_OK)
      return fail("Transfer failed");
    int queued = 0;
    while (CURLMsg* m = curl.multi_info_read(impl_->multi.get(), &queued))
      if (m->msg == CURLMSG_DONE) result = m->data.result;
    if (runningHandles == 0) break;
    try {
      if (Pump) {
        Pump();
      } else if (App().IsMainThread()) {
        // A transfer blocks the loop that serves the dialogs: their timers, buttons and
        // repaints run from here too.
        PumpDialogs();
      }
    } catch (...) {
      // Whatever the loop raised goes on to the caller; a half-written file does not stay.
      if (file) {
        file.reset();
        DeleteFile(FileName);
      }
      throw;
    }
    if (abort_) return fail("Aborted");
    const uint64_t now = MonotonicMs();
    if (TimeOut > 0 && now - t.lastActivity > static_cast<uint64_t>(TimeOut))
      return fail("Time-out");
    if (Deadline > 0 && now - started > static_cast<uint64_t>(Deadline))
      return fail("The transfer took too long");
    curl.multi_poll(impl_->multi.get(), nullptr, 0, 10, nullptr);
  }
  if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) return fail("The reply is too large");
  if (t.writeFailed) return fail("Cannot write file \"" + FileName + "\"");
  if (result != CURLE_OK) return fail(curl.easy_strerror(result));
  long code = 0;
  curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  status_ = static_cast<int32_t>(code);
  return status_;
}

}  // namespace plat
