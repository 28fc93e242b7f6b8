#include "update/https_fetch.h"

#include <fmt/format.h>

#include "app/app_info.h"
#include "net/http_client.h"

std::expected<std::vector<std::uint8_t>, std::string> https_get(const std::string& url, const HttpsOptions& options,
                                                                const HttpsPieceFn& on_piece) {
  HttpClientOptions client_options;
  client_options.https_only = true;
  client_options.max_redirects = 10;
  if (options.ca_file) client_options.ca_file = *options.ca_file;
  client_options.connect_timeout = std::chrono::seconds(options.connect_timeout_s);
  client_options.total_timeout = std::chrono::seconds(options.total_timeout_s);
  client_options.stall_timeout = std::chrono::seconds(options.stall_timeout_s);
  client_options.user_agent = fmt::format("{}/{}", kProductName, kAppVersion);
  const HttpClient client(std::move(client_options));

  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", options.accept}};
  request.max_body = static_cast<std::size_t>(options.max_bytes);
  request.on_piece = on_piece;
  auto reply = client.send(request);
  if (!reply) return std::unexpected(fmt::format("error sending request for url ({}): {}", url, reply.error().text));
  if (reply->status < 200 || reply->status > 299)
    return std::unexpected(fmt::format("request to {} failed with status code {}", url, reply->status));
  if (reply->body_cut) return std::unexpected(fmt::format("the answer of {} is larger than {} bytes", url, options.max_bytes));
  return std::vector<std::uint8_t>(reply->body.begin(), reply->body.end());
}
