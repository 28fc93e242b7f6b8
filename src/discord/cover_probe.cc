/*
 * Finds whether a cover exists from the HTTP status of a HEAD request, with 0 for any failure to
 * get a status. make_cover_probe captures the stop flag in a probe that runs head_status for each
 * URL.
 */
#include "discord/cover_probe.h"

#include <curl/curl.h>

#include <memory>

#include "app/app_info.h"

namespace {

// A non-zero return makes libcurl abort the transfer; a null flag never aborts.
int stop_check(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return stop && static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

long head_status(const std::string& url, const std::atomic<bool>* stop) {
  // A function-local static runs global init once for all threads; if it failed, every probe
  // returns 0.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return 0;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return 0;
  CURL* c = curl.get();
  const std::string agent = "Quellarc/" + std::string(kAppVersion);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kCoverProbeTimeoutMs);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  // Progress reporting must be on, or libcurl never calls stop_check.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stop_check);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
  if (curl_easy_perform(c) != CURLE_OK) return 0;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace

CoverProbe make_cover_probe(const std::atomic<bool>* stop) {
  return [stop](const std::string& url) { return head_status(url, stop); };
}
