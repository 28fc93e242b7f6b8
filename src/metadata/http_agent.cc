/*
 * Adapts the project's HttpClient to the HttpAgent interface. Options are copied into the client
 * once, and each get sends one request. Client errors and 4xx/5xx statuses are turned into
 * HttpFailure kinds.
 */
#include "metadata/http_agent.h"

#include "net/http_client.h"

namespace {

// Maps client error kinds onto agent failure kinds; Transport, and any value outside the listed
// cases, falls through to Transport.
HttpFailure::Kind failure_kind(HttpError::Kind kind) {
  switch (kind) {
    case HttpError::Kind::Read:
      return HttpFailure::Kind::Read;
    case HttpError::Kind::Cancelled:
      return HttpFailure::Kind::Cancelled;
    case HttpError::Kind::Transport:
      break;
  }
  return HttpFailure::Kind::Transport;
}

class ClientAgent final : public HttpAgent {
 public:
  explicit ClientAgent(const HttpAgentOptions& options) : client_(client_options(options)) {}

  HttpResult get(const std::string& url, std::size_t max_body) override {
    HttpRequest request;
    request.url = url;
    request.max_body = max_body;
    auto outcome = client_.send(request);
    if (!outcome) {
      HttpError& e = outcome.error();
      return std::unexpected(HttpFailure{failure_kind(e.kind), e.status, std::move(e.text)});
    }
    // A 4xx or 5xx reply becomes a Status failure carrying its code, and its body is dropped; any
    // status below 400 is returned as a reply.
    if (outcome->status >= 400) return std::unexpected(HttpFailure{HttpFailure::Kind::Status, outcome->status, ""});
    return HttpReply{outcome->status, std::move(outcome->body), outcome->body_cut};
  }

 private:
  static HttpClientOptions client_options(const HttpAgentOptions& options) {
    HttpClientOptions o;
    o.connect_timeout = options.connect_timeout;
    o.total_timeout = options.total_timeout;
    o.max_redirects = 5;
    o.user_agent = options.user_agent;
    o.ca_file = options.ca_bundle;
    o.cancel = options.cancel;
    return o;
  }
  HttpClient client_;
};

}  // namespace

std::unique_ptr<HttpAgent> make_curl_agent(HttpAgentOptions options) { return std::make_unique<ClientAgent>(options); }
