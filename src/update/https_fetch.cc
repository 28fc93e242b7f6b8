#include "update/https_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "app/app_info.h"

namespace {

struct Transfer {
  CURL* curl = nullptr;
  const HttpsOptions* options = nullptr;
  const HttpsPieceFn* on_piece = nullptr;
  std::vector<std::uint8_t> body;
  long refused_status = 0;  // the status that stopped the body
  bool too_large = false;
};

bool success_status(long status) { return status >= 200 && status <= 299; }

size_t on_body(char* data, size_t, size_t len, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (!success_status(status)) {
    t->refused_status = status;
    return 0;
  }
  if (t->body.size() + len > t->options->max_bytes) {
    t->too_large = true;
    return 0;
  }
  t->body.insert(t->body.end(), data, data + len);
  if (t->on_piece && *t->on_piece && len > 0) {
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    (*t->on_piece)(len, t->body.size(), total);
  }
  return len;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> https_get(const std::string& url, const HttpsOptions& options,
                                                                const HttpsPieceFn& on_piece) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(fmt::format("error sending request for url ({}): curl could not start", url));
  const std::string accept = "Accept: " + options.accept;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
  const std::string agent = fmt::format("{}/{}", kProductName, kAppVersion);
  char error_buffer[CURL_ERROR_SIZE] = {};

  Transfer t;
  t.curl = curl.get();
  t.options = &options;
  t.on_piece = &on_piece;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.total_timeout_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stall_timeout_s);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (t.refused_status != 0 || (code == CURLE_OK && !success_status(status)))
    return std::unexpected(fmt::format("request to {} failed with status code {}", url, t.refused_status ? t.refused_status : status));
  if (t.too_large) return std::unexpected(fmt::format("the answer of {} is larger than {} bytes", url, options.max_bytes));
  if (code != CURLE_OK) {
    std::string detail = curl_easy_strerror(code);
    if (error_buffer[0] != '\0' && detail != error_buffer) detail += fmt::format(" ({})", error_buffer);
    return std::unexpected(fmt::format("error sending request for url ({}): {}", url, detail));
  }
  return std::move(t.body);
}
