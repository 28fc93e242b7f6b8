#include "metadata/http_agent.h"

#include <curl/curl.h>

#include <mutex>

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string body;
  std::size_t max_body = 0;
  bool cut = false;
  const ClosingFlag* cancel = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const size_t room = t->max_body - t->body.size();
  if (n > room) {
    t->body.append(data, room);
    t->cut = true;
    return CURL_WRITEFUNC_ERROR;  // ends the transfer; the kept part is all that is wanted
  }
  t->body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancel && t->cancel->load() ? 1 : 0;
}

bool broke_off_in_body(CURLcode code) {
  return code == CURLE_RECV_ERROR || code == CURLE_PARTIAL_FILE || code == CURLE_OPERATION_TIMEDOUT ||
         code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR;
}

class CurlAgent final : public HttpAgent {
 public:
  explicit CurlAgent(HttpAgentOptions options) : options_(std::move(options)) {
    init_curl_once();
    curl_ = curl_easy_init();
  }
  ~CurlAgent() override {
    if (curl_) curl_easy_cleanup(curl_);
  }

  HttpResult get(const std::string& url, std::size_t max_body) override {
    if (!curl_) return std::unexpected(HttpFailure{HttpFailure::Kind::Transport, 0, "libcurl nicht verfügbar"});
    if (cancelled()) return std::unexpected(HttpFailure{HttpFailure::Kind::Cancelled, 0, "abgebrochen"});
    Transfer t;
    t.max_body = max_body;
    t.cancel = options_.cancel;
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.ca_bundle) curl_easy_setopt(curl_, CURLOPT_CAINFO, options_.ca_bundle->c_str());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
    if (!options_.user_agent.empty()) curl_easy_setopt(curl_, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(curl_);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);

    if (code == CURLE_ABORTED_BY_CALLBACK || cancelled())
      return std::unexpected(HttpFailure{HttpFailure::Kind::Cancelled, status, "abgebrochen"});
    const bool ok = code == CURLE_OK || (code == CURLE_WRITE_ERROR && t.cut);
    if (!ok) {
      std::string text = error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
      if (status >= 400) return std::unexpected(HttpFailure{HttpFailure::Kind::Status, status, std::move(text)});
      // After a success status the failure happened while the body was read; after a redirect
      // status the redirect itself failed, which counts as no response.
      const auto kind = status >= 200 && status < 300 && broke_off_in_body(code) ? HttpFailure::Kind::Read
                                                                                  : HttpFailure::Kind::Transport;
      return std::unexpected(HttpFailure{kind, status, std::move(text)});
    }
    if (status >= 400) return std::unexpected(HttpFailure{HttpFailure::Kind::Status, status, ""});
    return HttpReply{status, std::move(t.body), t.cut};
  }

 private:
  bool cancelled() const { return options_.cancel && options_.cancel->load(); }
  HttpAgentOptions options_;
  CURL* curl_ = nullptr;
};

}  // namespace

std::unique_ptr<HttpAgent> make_curl_agent(HttpAgentOptions options) {
  return std::make_unique<CurlAgent>(std::move(options));
}
