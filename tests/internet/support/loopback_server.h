// A loopback HTTP server for the internet library's tests: 127.0.0.1 on a free port, routes
// added by the test, every request target recorded; stops with the fixture.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zvtest {

class LoopbackServer {
 public:
  LoopbackServer() {
    // Bounded: no request may keep a test waiting for long.
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_max_count(1);  // lets Stop() end at once
    // Recorded before the route answers, so the client never sees a reply ahead of its record.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> g(lock_);
      targets_.push_back(req.target);
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void Start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  void Stop() {
    if (thread_.joinable()) {
      server.stop();
      thread_.join();
    }
  }
  int Port() const { return port_; }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> g(lock_);
    return targets_;
  }

  httplib::Server server;

 private:
  std::thread thread_;
  int port_ = 0;
  std::mutex lock_;
  std::vector<std::string> targets_;
};

}  // namespace zvtest
