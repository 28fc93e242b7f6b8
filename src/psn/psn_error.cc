/*
 * Turns PlayStation failures into German user messages and maps HTTP results to error kinds.
 * map_psn_http_error reads the status code, and for 429 it parses Retry-After and clamps it to
 * configured bounds. For other unexpected statuses it quotes the start of the body. The helpers
 * cut text by code points, parse the decimal form of Retry-After, and read trimmed JSON strings.
 */
#include "psn/psn_error.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text_util.h"

namespace {

// The first `n` characters (code points) of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
    // byte counts as one, and min() stops at the end of a truncated sequence.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i = std::min(text.size(), i + len);
    ++count;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

std::string describe_psn_error(const PsnError& e) {
  switch (e.kind) {
    case PsnError::Kind::InvalidNpsso:
      return fmt::format(
          "Der NPSSO Code ist ungültig oder abgelaufen. Hole ihn erneut, während du bei {} angemeldet bist.",
          kPsnWebDomain);
    case PsnError::Kind::AuthExpired:
      return "Die Anmeldung bei PlayStation ist abgelaufen. Bitte verbinde dein Konto erneut.";
    case PsnError::Kind::RateLimited:
      if (!e.retry_after) return "PlayStation Network begrenzt gerade die Anfragen. Quellarc wartet automatisch.";
      // Rounds up to whole minutes: 90 seconds gives 1 + 1 = 2 minutes, and 120 seconds gives 2.
      return fmt::format("PlayStation Network begrenzt gerade die Anfragen. Neuer Versuch in {} Min.",
                         *e.retry_after / 60 + (*e.retry_after % 60 != 0 ? 1 : 0));
    case PsnError::Kind::NotAvailable:
      return "Die Daten sind bei PlayStation nicht verfügbar.";
    case PsnError::Kind::Network:
      return fmt::format("PlayStation Network ist nicht erreichbar ({}).", e.text);
    case PsnError::Kind::Unexpected:
      return fmt::format("Unerwartete Antwort von PlayStation Network: {}", e.text);
  }
  return {};
}

// Only the delta-seconds form is accepted. An HTTP date, a sign other than a leading "+", or a
// value over 2^64 - 1 gives none.
std::optional<uint64_t> parse_retry_after(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view s = trim_unicode_space(*value);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(out, 10u, &out) || __builtin_add_overflow(out, static_cast<uint64_t>(c - '0'), &out))
      return std::nullopt;
  }
  return out;
}

PsnError map_psn_http_error(const HttpOutcome& outcome) {
  if (!outcome) return PsnError::network(outcome.error().text);
  const long status = outcome->status;
  // Both 401 and 403 mean the sign-in must be renewed.
  if (status == 401 || status == 403) return PsnError::auth_expired();
  if (status == 404) return PsnError::not_available();
  if (status == 429) {
    auto seconds = parse_retry_after(outcome->header("retry-after"));
    // A missing or unreadable header stays none, which the message turns into "waits
    // automatically".
    if (seconds) seconds = std::clamp(*seconds, kPsnMinRetrySeconds, kPsnMaxRetrySeconds);
    return PsnError::rate_limited(seconds);
  }
  // Server errors count as network trouble, not as an unexpected reply.
  if (status >= 500 && status <= 599) return PsnError::network(fmt::format("HTTP {}", status));
  // The body is made valid UTF-8 first, so the 120-character cut never splits a sequence.
  return PsnError::unexpected(fmt::format("HTTP {} {}", status, first_chars(utf8_make_valid(outcome->body), 120)));
}

std::optional<std::string> json_value_to_string(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  // Blank and whitespace-only strings, and any non-string value, give none.
  const std::string_view t = trim_unicode_space(value.get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}
