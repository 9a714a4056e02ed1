#include "platform/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace plat {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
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

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) { GlobalInit(); }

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

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!impl_->multi) impl_->multi.reset(curl_multi_init());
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
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  if (Port > 0) curl_easy_setopt(e, CURLOPT_PORT, static_cast<long>(Port));
  // A declared length past the cap is refused before any byte arrives (curl reads 0 as none).
  if (MaxBytes > 0)
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytes));
  // An explicit proxy or none at all: "" keeps curl away from the environment's settings.
  const std::string proxy = ProxyText(ProxyHost, ProxyPort);
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, NoProxy.c_str());
  if (curl_multi_add_handle(impl_->multi.get(), e) != CURLM_OK)
    throw EHttpError("Cannot start a request");
  struct Detach {
    CURLM* m;
    CURL* e;
    ~Detach() { curl_multi_remove_handle(m, e); }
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
    if (curl_multi_perform(impl_->multi.get(), &runningHandles) != CURLM_OK)
      return fail("Transfer failed");
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(impl_->multi.get(), &queued))
      if (m->msg == CURLMSG_DONE) result = m->data.result;
    if (runningHandles == 0) break;
    try {
      if (Pump) {
        Pump();
      } else if (App().IsMainThread()) {
        App().ProcessMessages();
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
    curl_multi_poll(impl_->multi.get(), nullptr, 0, 10, nullptr);
  }
  if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) return fail("The reply is too large");
  if (t.writeFailed) return fail("Cannot write file \"" + FileName + "\"");
  if (result != CURLE_OK) return fail(curl_easy_strerror(result));
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  status_ = static_cast<int32_t>(code);
  return status_;
}

}  // namespace plat
