// The world top list client: plain HTTP GET requests to the scripts on the service host
// asking for the last score of the world list, checking that the service answers, and
// submitting a finished game. Replies go through the reply parser (reply_parser.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/http.h"

// What a submission sends (Windows-1251 texts).
struct TNewPlayer {
  std::string Email;
  std::string Difficulty;
  std::string Score;
  std::string Rank;
  std::string Medals;
  std::string Subject;
};

class TTopList {
 public:
  TTopList();
  ~TTopList();
  TTopList(const TTopList&) = delete;
  TTopList& operator=(const TTopList&) = delete;

  plat::HttpClient HttpClient;
  std::string Host;
  std::string GetLastScript = "cgi-bin/get_last.pl";
  std::string SetNewScript = "cgi-bin/set_new.pl";
  std::string LastURL;
  int32_t Port = 80;
  bool UseProxy = false;
  int32_t ProxyPort = 0;
  std::string ProxyHost;
  std::string NoProxy;  // hosts reached without the proxy (the no_proxy form)

  void PrepareHTTP();
  // The last score of the world list; -1 on any failure.
  int32_t GetLastScore();
  // The service answers with a well-formed result line.
  bool CheckConnection();
  // The reply's value; -1 on any failure.
  int32_t SendNewPlayer(const TNewPlayer& player);
  // The query of a submission; every value trimmed and percent-encoded.
  static std::string SubmissionQuery(const TNewPlayer& player);
};

// The value "PlayerEmail" under `key` (HKEY_CURRENT_USER, not created); "" when missing.
std::string ReadPlayerEmail(const std::string& key);
