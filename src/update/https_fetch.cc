/*
 * Wraps HttpClient for update downloads. HttpsOptions become client options (https only, at most
 * 10 redirects, timeouts, user agent, cancel flag) and a GET request with one Accept header and a
 * body limit. The reply is then mapped to an AppResult in a fixed order: transport failure, then
 * status, then an oversize body. https_get returns the whole body; https_stream passes each piece
 * to a sink and reports the sink's own error first.
 */
#include "update/https_fetch.h"

#include <fmt/format.h>

#include "app/app_info.h"
#include "net/http_client.h"

namespace {

HttpClientOptions client_options(const HttpsOptions& options) {
  HttpClientOptions out;
  out.https_only = true;
  out.max_redirects = 10;
  if (options.ca_file) out.ca_file = *options.ca_file;
  out.connect_timeout = std::chrono::seconds(options.connect_timeout_s);
  out.total_timeout = std::chrono::seconds(options.total_timeout_s);
  out.stall_timeout = std::chrono::seconds(options.stall_timeout_s);
  // Example: product name and version joined as "name/version".
  out.user_agent = fmt::format("{}/{}", kProductName, kAppVersion);
  out.cancel = options.cancel;
  return out;
}

HttpRequest request_for(const std::string& url, const HttpsOptions& options) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", options.accept}};
  // The 64-bit limit is narrowed to size_t for the request.
  request.max_body = static_cast<std::size_t>(options.max_bytes);
  return request;
}

// Fails a transfer that ended without a usable answer.
AppResult<void> usable(const std::string& url, const HttpsOptions& options, const HttpOutcome& reply) {
  // Example: a 304 or 404 reply is an error, while 200 or 204 passes if the body was not cut at
  // the limit.
  if (!reply) return io_error(fmt::format("error sending request for url ({}): {}", url, reply.error().text));
  if (reply->status < 200 || reply->status > 299)
    return io_error(fmt::format("request to {} failed with status code {}", url, reply->status));
  if (reply->body_cut)
    return corrupt_error(fmt::format("the answer of {} is larger than {} bytes", url, options.max_bytes));
  return {};
}

}  // namespace

AppResult<std::vector<std::uint8_t>> https_get(const std::string& url, const HttpsOptions& options) {
  const HttpClient client(client_options(options));
  auto reply = client.send(request_for(url, options));
  if (auto ok = usable(url, options, reply); !ok) return std::unexpected(std::move(ok.error()));
  // The character body is copied into bytes one for one.
  return std::vector<std::uint8_t>(reply->body.begin(), reply->body.end());
}

AppResult<void> https_stream(const std::string& url, const HttpsOptions& options, const HttpsSinkFn& sink) {
  const HttpClient client(client_options(options));
  HttpRequest request = request_for(url, options);
  std::optional<AppError> sink_error;
  request.sink = [&](std::string_view piece, std::uint64_t received, std::optional<std::uint64_t> total) {
    // The piece's characters are viewed as unsigned bytes without copying.
    auto taken = sink({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, received, total);
    // The sink's error is kept, and the false result ends the transfer.
    if (!taken) sink_error = std::move(taken.error());
    return taken.has_value();
  };
  auto reply = client.send(request);
  // The sink's error takes precedence, because the transfer failure that follows is only the
  // result of the sink stopping it.
  if (sink_error) return std::unexpected(std::move(*sink_error));
  return usable(url, options, reply);
}
