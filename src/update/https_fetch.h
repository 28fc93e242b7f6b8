#pragma once
// HTTPS GET for the updater with libcurl: only https, for the first request and for every
// redirect; certificate and host name always verified (against the system's authorities, or
// against `ca_file` when one is given). A response outside 200..299 is an error whose text
// contains "request"; so is every transfer failure ("error sending request for url (…): …").
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct HttpsOptions {
  std::optional<std::string> ca_file;
  long connect_timeout_s = 15;
  long total_timeout_s = 0;       // 0: no limit on the whole transfer
  long stall_timeout_s = 60;      // ends a transfer that receives nothing for this long
  std::uint64_t max_bytes = 1 << 20;
  std::string accept = "application/json";
};

// Called for every piece of the body: its length, the bytes received so far and the size the
// response announced, if any.
using HttpsPieceFn = std::function<void(std::size_t piece, std::uint64_t received, std::optional<std::uint64_t> total)>;

std::expected<std::vector<std::uint8_t>, std::string> https_get(const std::string& url, const HttpsOptions& options,
                                                                const HttpsPieceFn& on_piece = {});
