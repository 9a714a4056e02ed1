// The blocking HTTP client of the internet library (the TNMHTTP replacement): a GET that
// returns when the reply is complete or the transfer failed, calling a pump about every
// 10 ms meanwhile so the game's loop and dialogs keep running; a per-packet callback with the
// bytes received so far; abort; an inactivity time-out in milliseconds (no data for that
// long, connecting included), an optional deadline for the whole transfer and an optional cap
// on the body's size, so a hostile server can neither trickle nor flood forever; an explicit
// proxy (empty = none, the environment's proxy variables are not used) with the hosts that
// bypass it. Only http and https; redirects are not followed.
// The clocks are plat::MonotonicMs, so tests drive time-outs with a FakeClock.
// curl is loaded (dlopen) with the first request, not at start-up; without it a request
// fails with EHttpError saying so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/exception.h"

namespace plat {

// Transport failures: cannot connect, time-out, aborted, refused URL, file-mode write error.
ZV_DECLARE_EXCEPTION(EHttpError, Exception);

// True once the HTTP library is loaded in this process.
bool HttpLibraryLoaded();

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  int32_t Port = 0;       // > 0 overrides the URL's port
  std::string ProxyHost;  // "" = no proxy; an IPv6 address may come with or without []
  int32_t ProxyPort = 0;
  // Hosts reached without the proxy: comma-separated names or domains, "*" for all (the
  // no_proxy form).
  std::string NoProxy;
  int32_t TimeOut = 5000;  // ms without any progress
  int32_t Deadline = 0;    // ms for the whole transfer; 0 = none
  int64_t MaxBytes = -1;   // >= 0: a body longer than this fails the transfer
  // File mode: the body goes into FileName instead of Body(). The file is created new, never
  // through a symbolic link and never over an existing file (either fails the Get); a failed
  // transfer removes the partial file.
  bool FileMode = false;
  std::string FileName;
  std::function<void(int64_t received)> OnPacket;
  // Called while waiting; the default serves the application loop when called on the main
  // thread (App().ProcessMessages()) and does nothing elsewhere.
  std::function<void()> Pump;

  // Blocking GET; returns the reply status (any status, 404 too). Raises EHttpError on a
  // transport failure, time-out, passed deadline, oversize body or Abort, and when a Get is
  // already running on this client.
  int32_t Get(const std::string& url);
  void Abort();  // from the pump or a callback: the running Get fails

  int32_t Status() const { return status_; }
  const std::string& Body() const { return body_; }
  int64_t BytesReceived() const { return received_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int32_t status_ = 0;
  std::string body_;
  int64_t received_ = 0;
  bool running_ = false;
  bool abort_ = false;
};

}  // namespace plat
