/*
 * Runs HTTP requests through libcurl easy handles. send borrows a handle from a small idle pool,
 * resets it, configures it for one request and performs it with three callbacks that share a
 * per-call Transfer. on_header keeps the final response's headers and can refuse an oversized
 * streamed body early. on_body either streams a 2xx body into the request's sink or keeps a capped
 * copy, and on_progress aborts once the cancel flag is set. Afterwards send returns the handle to
 * the pool and maps libcurl's code, the status and the Transfer's flags to an HttpResponse or an
 * HttpError.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

namespace {

// call_once runs the global setup exactly once, however many clients are built and on whatever
// threads.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a sink's caller keeps of a body that is not the 2xx one (an error page).
constexpr std::size_t kKeptBodyBesideSink = 64 << 10;

// The state of one perform, shared by the callbacks through their user pointer. It lives on send's
// stack, so it outlasts curl_easy_perform. cut marks a body stopped at its limit; sink_stopped
// marks a sink that refused a piece.
struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  const ClosingFlag* cancel = nullptr;
  HttpPairs headers;
  std::string body;
  std::uint64_t sunk = 0;  // bytes handed to the sink
  bool cut = false;
  bool sink_stopped = false;
};

bool success_status(long status) { return status >= 200 && status <= 299; }

// Asked during a transfer, this gives the code of the response being received, or 0 before any
// status line.
long status_of(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// libcurl reports -1 when the size is unknown.
std::optional<std::uint64_t> announced_size(CURL* curl) {
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The value of the Content-Length header among `headers`, when it is a plain number.
std::optional<std::uint64_t> content_length(const HttpPairs& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::uint64_t n = 0;
    // The value is already trimmed by on_header. "1024" gives 1024, while "10x" or an overflowing
    // number gives nothing. Only the first content-length header is looked at.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

// Any return other than n makes libcurl end the transfer with a write error.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  // Every response of a redirect chain starts with its status line; keep only the last one's.
  if (line.starts_with("HTTP/")) {
    // The line itself is not stored as a header.
    t->headers.clear();
    return n;
  }
  // The blank line ends a response's headers: a streamed body announced larger than its limit
  // is refused before a byte of it is read.
  if (line == "\r\n" || line == "\n") {
    // At this point status_of gives this response's own code, so redirect answers and error pages
    // are not checked against the limit.
    if (t->request->sink && success_status(status_of(t->curl))) {
      const auto length = content_length(t->headers);
      // For example, with max_body 1048576 and Content-Length 2000000 the callback returns 0.
      // libcurl then fails with CURLE_WRITE_ERROR, which send accepts as a response because cut is
      // set.
      if (length && *length > t->request->max_body) {
        t->cut = true;
        return 0;  // ends the transfer
      }
    }
    return n;
  }
  const auto colon = line.find(':');
  // Lines without a colon are dropped. "Content-Type: text/html\r\n" becomes ("content-type",
  // "text/html").
  if (colon != std::string_view::npos)
    t->headers.emplace_back(lower(trimmed(line.substr(0, colon))), trimmed(line.substr(colon + 1)));
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const HttpRequest& request = *t->request;
  if (request.sink && success_status(status_of(t->curl))) {
    // The check is written as a subtraction so that sunk + n cannot overflow; sunk never passes
    // max_body. For example, max 100, sunk 90 and n 20 give 20 > 10, so the body is cut.
    if (n > request.max_body - t->sunk) {
      t->cut = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (n == 0) return 0;
    t->sunk += n;
    // The sink gets the running total including this piece, and the announced size when there is
    // one.
    if (!request.sink(std::string_view(data, n), t->sunk, announced_size(t->curl))) {
      t->sink_stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return n;
  }
  // Without a sink the limit is max_body. With a sink, a non-2xx body is limited to max_body or 64
  // KiB, whichever is smaller.
  const size_t max = request.sink ? std::min(request.max_body, kKeptBodyBesideSink) : request.max_body;
  // room is 0 once the body has reached its limit, which keeps the subtraction from wrapping.
  const size_t room = max > t->body.size() ? max - t->body.size() : 0;
  if (n > room) {
    // For example, max 10, 8 bytes kept and n 5 give room 2: two bytes are appended and the body
    // is marked cut.
    t->body.append(data, room);
    t->cut = true;
    return CURL_WRITEFUNC_ERROR;  // ends the transfer; the kept part is all that is wanted
  }
  t->body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. libcurl calls this about
  // once a second even while no data flows.
  return t->cancel && t->cancel->load() ? 1 : 0;
}

// These codes mean the body broke off partway. send treats them as read failures only after a
// success status.
bool broke_off_in_body(CURLcode code) {
  return code == CURLE_RECV_ERROR || code == CURLE_PARTIAL_FILE || code == CURLE_OPERATION_TIMEDOUT ||
         code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Pairs are joined with "&" in their given order. For example, {"q", "a b&c"} gives "q=a+b%26c".
std::string form_encode(const HttpPairs& pairs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  const auto encode = [&out](std::string_view s) {
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '&';
    encode(pairs[i].first);
    out += '=';
    encode(pairs[i].second);
  }
  return out;
}

// Stored names are already lower case, so only the wanted name needs lowering; the first match
// wins.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (key == wanted) return value;
  return std::nullopt;
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { init_curl_once(); }

// Only idle handles are freed here; a handle is idle only between requests.
HttpClient::~HttpClient() {
  MutexLock lock(idle_mutex_);
  for (void* h : idle_) curl_easy_cleanup(static_cast<CURL*>(h));
}

// Handles are reused last in, first out. The lock is released before curl_easy_init, so creating a
// handle never holds up other threads.
void* HttpClient::take_handle() const {
  {
    MutexLock lock(idle_mutex_);
    if (!idle_.empty()) {
      void* h = idle_.back();
      idle_.pop_back();
      return h;
    }
  }
  return curl_easy_init();
}

void HttpClient::give_back(void* handle) const {
  MutexLock lock(idle_mutex_);
  // At most 4 idle handles are kept; any further one is freed at once.
  if (idle_.size() < 4) {
    idle_.push_back(handle);
    return;
  }
  curl_easy_cleanup(static_cast<CURL*>(handle));
}

HttpOutcome HttpClient::send(const HttpRequest& request) const {
  const auto cancelled = [this] { return options_.cancel && options_.cancel->load(); };
  // A set flag fails the request before any handle is taken.
  if (cancelled()) return std::unexpected(HttpError{HttpError::Kind::Cancelled, 0, "abgebrochen"});
  CURL* curl = static_cast<CURL*>(take_handle());
  if (!curl) return std::unexpected(HttpError{HttpError::Kind::Transport, 0, "libcurl nicht verfügbar"});

  std::string url = request.url;
  if (!request.query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + form_encode(request.query);
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // curl_slist_append returns the list head. Releasing and then resetting passes the current
    // head in and keeps the returned head owned.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  std::string form_body;
  if (request.form) {
    form_body = form_encode(*request.form);
    headers.reset(curl_slist_append(headers.release(), "Content-Type: application/x-www-form-urlencoded"));
  }

  Transfer t;
  t.curl = curl;
  t.request = &request;
  t.cancel = options_.cancel;
  char error[CURL_ERROR_SIZE] = {};
  const char* protocols = options_.https_only ? "https" : "http,https";

  // Reset clears the options of the previous request on a reused handle, while libcurl keeps the
  // handle's connection and DNS caches.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The same protocol list holds for redirects, so a redirect cannot switch to another scheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options_.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options_.max_redirects);
  // libcurl's default keeps credentials to the first host; it is never widened here.
  curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options_.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file->c_str());
  // This keeps libcurl from using signals for timeouts, which would not work reliably with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  if (options_.stall_timeout.count() > 0) {
    // The transfer is ended when it runs below 1 byte per second for stall_timeout seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
  }
  if (!options_.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == HttpRequest::Method::Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size is set explicitly. form_body stays alive on the stack until the perform returns,
    // and a POST without a form sends an empty body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form_body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form_body.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // Progress reporting must be switched on, or the cancel callback is never called.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The error buffer and the header list live on this stack, so they are detached before the
  // handle returns to the pool.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  give_back(curl);

  // Cancellation wins over every other outcome, including a transfer that finished just as the
  // flag was set.
  if (code == CURLE_ABORTED_BY_CALLBACK || cancelled())
    return std::unexpected(HttpError{HttpError::Kind::Cancelled, status, "abgebrochen"});
  if (t.sink_stopped) return std::unexpected(HttpError{HttpError::Kind::Read, status, "the receiver stopped the body"});
  // A write error with cut set was our own stop at the limit, so it counts as a response with
  // body_cut.
  const bool ok = code == CURLE_OK || (code == CURLE_WRITE_ERROR && t.cut);
  if (!ok) {
    std::string text = error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
    // An error status with a broken body still is that status's answer.
    if (status >= 400) return HttpResponse{status, std::move(t.headers), std::move(t.body), t.cut};
    // After a success status the failure happened while the body was read; after a redirect
    // status the redirect itself failed, which counts as no response.
    const auto kind =
        success_status(status) && broke_off_in_body(code) ? HttpError::Kind::Read : HttpError::Kind::Transport;
    return std::unexpected(HttpError{kind, status, std::move(text)});
  }
  return HttpResponse{status, std::move(t.headers), std::move(t.body), t.cut};
}
