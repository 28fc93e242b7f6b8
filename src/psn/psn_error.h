#pragma once
// The failures of PlayStation work, how HTTP failures become one of them, and their German texts
// (shown to the user unchanged).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http_client.h"

struct PsnError {
  enum class Kind { InvalidNpsso, AuthExpired, RateLimited, NotAvailable, Network, Unexpected };
  Kind kind = Kind::Unexpected;
  std::optional<uint64_t> retry_after;  // RateLimited: seconds of Retry-After
  std::string text;                     // Network, Unexpected
  // Unexpected: the reply itself could not be read (no JSON, or not the shape asked for), as
  // opposed to an answer of the service that refuses.
  bool unreadable = false;

  static PsnError invalid_npsso() { return {Kind::InvalidNpsso, {}, {}, false}; }
  static PsnError auth_expired() { return {Kind::AuthExpired, {}, {}, false}; }
  static PsnError rate_limited(std::optional<uint64_t> s) { return {Kind::RateLimited, s, {}, false}; }
  static PsnError not_available() { return {Kind::NotAvailable, {}, {}, false}; }
  static PsnError network(std::string t) { return {Kind::Network, {}, std::move(t), false}; }
  static PsnError unexpected(std::string t) { return {Kind::Unexpected, {}, std::move(t), false}; }
  static PsnError unreadable_reply(std::string t) { return {Kind::Unexpected, {}, std::move(t), true}; }
  bool operator==(const PsnError&) const = default;
};

// The wait after HTTP 429 lies between these. Retry-After is clamped to them when it is read, so
// the text ("Neuer Versuch in … Min.") and the retry time come from the same number.
inline constexpr uint64_t kPsnMinRetrySeconds = 30;
inline constexpr uint64_t kPsnMaxRetrySeconds = 3600;

// The PlayStation web site's domain, named in the text of an invalid NPSSO value.
inline constexpr std::string_view kPsnWebDomain = "playstation.com";

std::string describe_psn_error(const PsnError& error);

// Seconds of a Retry-After value: trimmed, an unsigned decimal with an optional "+"; anything
// else (a date, a sign alone, an overflow) gives none.
std::optional<uint64_t> parse_retry_after(std::optional<std::string_view> value);

// A request without a response, or one with a status of 400 or above. The seconds of a 429 are
// clamped to kPsnMinRetrySeconds … kPsnMaxRetrySeconds.
PsnError map_psn_http_error(const HttpOutcome& outcome);

// A JSON string that is not blank once trimmed: that trimmed text.
std::optional<std::string> json_value_to_string(const nlohmann::json& value);
