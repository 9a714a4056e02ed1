#include "platform/http.h"

#include <curl/curl.h>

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
  bool writeFailed = false;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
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
    file.reset(std::fopen(FileName.c_str(), "wb"));
    if (!file) throw EHttpError("Cannot create file \"" + FileName + "\"");
  }
  Transfer t;
  t.client = this;
  t.body = &body_;
  t.file = file.get();
  t.received = &received_;
  t.lastActivity = MonotonicMs();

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
  // An explicit proxy or none at all: "" keeps curl away from the environment's settings.
  const std::string proxy = ProxyHost.empty() ? std::string() : ProxyHost + ":" + std::to_string(ProxyPort);
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  if (curl_multi_add_handle(impl_->multi.get(), e) != CURLM_OK) throw EHttpError("Cannot start a request");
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
    if (curl_multi_perform(impl_->multi.get(), &runningHandles) != CURLM_OK) return fail("Transfer failed");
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
    if (TimeOut > 0 && MonotonicMs() - t.lastActivity > static_cast<uint64_t>(TimeOut)) return fail("Time-out");
    curl_multi_poll(impl_->multi.get(), nullptr, 0, 10, nullptr);
  }
  if (t.writeFailed) return fail("Cannot write file \"" + FileName + "\"");
  if (result != CURLE_OK) return fail(curl_easy_strerror(result));
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  status_ = static_cast<int32_t>(code);
  return status_;
}

}  // namespace plat
