#pragma once
// GET requests to outside hosts. Only http and https are spoken, for the first request and for
// every redirect (at most 5), so an address from a reply can never read a local file; TLS peer
// and host names are always verified. One agent is used by one thread at a time.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/closing_flag.h"

struct HttpAgentOptions {
  std::chrono::milliseconds connect_timeout{8000};
  std::chrono::milliseconds total_timeout{20000};
  std::string user_agent;
  // Trusted certificate authorities in place of the system's (a test CA); none: the system's.
  std::optional<std::filesystem::path> ca_bundle;
  // Once set, a running transfer ends within about a second and new ones fail at once.
  const ClosingFlag* cancel = nullptr;
};

struct HttpReply {
  long status = 0;
  std::string body;       // at most the requested number of bytes
  bool body_cut = false;  // the body went on past them
};

struct HttpFailure {
  enum class Kind {
    Transport,  // no response: connection, time-out, TLS, refused scheme
    Status,     // a 4xx or 5xx status; `status` holds it
    Read,       // the body broke off after the status arrived
    Cancelled,  // the cancel flag ended it
  };
  Kind kind = Kind::Transport;
  long status = 0;
  std::string text;  // the transport's or reader's own words
};

using HttpResult = std::expected<HttpReply, HttpFailure>;

class HttpAgent {
 public:
  virtual ~HttpAgent() = default;
  // GET `url` without further headers, keeping at most `max_body` bytes of the body.
  virtual HttpResult get(const std::string& url, std::size_t max_body) = 0;
};

// The libcurl agent.
std::unique_ptr<HttpAgent> make_curl_agent(HttpAgentOptions options);
