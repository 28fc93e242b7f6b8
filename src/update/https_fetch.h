#pragma once
// HTTPS GET for the updater with libcurl: only https, for the first request and for every
// redirect; certificate and host name always verified (against the system's authorities, or
// against `ca_file` when one is given). A response outside 200..299 is an error whose text
// contains "request"; so is every transfer failure ("error sending request for url (…): …").
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/closing_flag.h"

struct HttpsOptions {
  std::optional<std::string> ca_file;
  long connect_timeout_s = 15;
  long total_timeout_s = 0;   // 0: no limit on the whole transfer
  long stall_timeout_s = 60;  // ends a transfer that receives nothing for this long
  std::uint64_t max_bytes = 1 << 20;
  std::string accept = "application/json";
  const ClosingFlag* cancel = nullptr;  // once set, the transfer ends
};

// The whole body, at most `max_bytes` of it.
AppResult<std::vector<std::uint8_t>> https_get(const std::string& url, const HttpsOptions& options);

// Takes every piece of a streamed body: the piece, the bytes received so far and the size the
// response announced, if any. An error ends the transfer with that text.
using HttpsSinkFn = std::function<AppResult<void>(std::span<const std::uint8_t> piece, std::uint64_t received,
                                                  std::optional<std::uint64_t> total)>;

// The body piece by piece into `sink`, nothing of it kept here. A body announced larger than
// `max_bytes` is refused before its first byte, one that grows past it as soon as it does.
AppResult<void> https_stream(const std::string& url, const HttpsOptions& options, const HttpsSinkFn& sink);
