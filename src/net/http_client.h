#pragma once
// The program's one HTTP client (libcurl). Only http and https are spoken (or https alone), for
// the first request and for every redirect; TLS peer and host names are always verified, against
// the system's authorities or a given CA file. An Authorization header is never sent on to
// another host after a redirect. Any status is a response; failures are transfers that gave
// none, broke off or were cancelled. Safe to use from several threads at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/closing_flag.h"
#include "base/mutex.h"

using HttpPairs = std::vector<std::pair<std::string, std::string>>;

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{25000};  // 0: no limit on the whole transfer
  std::chrono::seconds stall_timeout{0};           // >0: ends a transfer receiving nothing this long
  long max_redirects = 5;                          // 0: a redirect answer reaches the caller
  bool https_only = false;
  std::string user_agent;
  // Trusted certificate authorities in place of the system's (a test CA).
  std::optional<std::filesystem::path> ca_file;
  // Once set, a running transfer ends within about a second and new ones fail at once.
  const ClosingFlag* cancel = nullptr;
};

// Takes every piece of a 2xx body in place of `HttpResponse::body`: the piece, the bytes so far
// and the size the response announced. False ends the transfer (HttpError::Kind::Read).
using HttpSinkFn =
    std::function<bool(std::string_view piece, std::uint64_t received, std::optional<std::uint64_t> total)>;

struct HttpRequest {
  enum class Method { Get, Post };
  Method method = Method::Get;
  std::string url;
  HttpPairs query;    // appended form-encoded ("?" or "&"), in order
  HttpPairs headers;  // sent as given
  // POST body, sent form-encoded as application/x-www-form-urlencoded.
  std::optional<HttpPairs> form;
  std::size_t max_body = 1 << 20;  // kept bytes; a longer body ends the transfer, marked cut
  // With a sink nothing of a 2xx body is kept and `max_body` is a hard limit on it: a body whose
  // Content-Length exceeds it ends before its first byte, one that grows past it ends there;
  // both answer marked cut. Another status's body is kept as usual, at most 64 KiB of it.
  HttpSinkFn sink;
};

struct HttpResponse {
  long status = 0;
  HttpPairs headers;  // of the final response; names in lower case
  std::string body;
  bool body_cut = false;
  // The first header of that name (any case), trimmed of surrounding blanks.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpError {
  enum class Kind {
    Transport,  // no response: connection, time-out, TLS, refused scheme or redirect
    Read,       // the body broke off after a success status arrived
    Cancelled,  // the cancel flag ended it
  };
  Kind kind = Kind::Transport;
  long status = 0;
  std::string text;  // libcurl's own words
};

using HttpOutcome = std::expected<HttpResponse, HttpError>;

// name=value&… with unreserved characters kept, a blank as "+" and everything else as %XX.
std::string form_encode(const HttpPairs& pairs);

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpOutcome send(const HttpRequest& request) const;
  const HttpClientOptions& options() const { return options_; }

 private:
  void* take_handle() const;
  void give_back(void* handle) const;

  HttpClientOptions options_;
  // Idle easy handles, kept so that later requests reuse open connections.
  mutable Mutex idle_mutex_;
  mutable std::vector<void*> idle_ GUARDED_BY(idle_mutex_);
};
