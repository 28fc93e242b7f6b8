/*
 * Parses the update manifest JSON into an UpdateManifest and picks the download for a target.
 * parse_update_manifest reads version, which must parse as a semantic version, then notes and
 * pub_date, which is checked by is_rfc3339_date_time. It then reads the per-target downloads and
 * the top-level pair, each through parse_download and optional_text. Any failure returns at once
 * as a corrupt-manifest error. select_download then walks the caller's target keys over the
 * result.
 */
#include "update/manifest.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/text_util.h"

namespace {

using nlohmann::json;

std::unexpected<AppError> invalid(std::string_view why) {
  return corrupt_error(fmt::format("invalid update manifest: {}", why));
}

// A member that must be a text when present; null counts as absent.
AppResult<std::optional<std::string>> optional_text(const json& object, const char* key, std::string_view where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return invalid(fmt::format("`{}`{} is not a text", key, where));
  return it->get<std::string>();
}

// Both fields are type-checked first, so a non-text value is reported before a missing one. An
// absent url reads as an invalid manifest, while an absent signature reads as a signature problem.
AppResult<ManifestDownload> parse_download(const json& object, std::string_view where) {
  auto url = optional_text(object, "url", where);
  if (!url) return std::unexpected(url.error());
  auto signature = optional_text(object, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  if (!*url) return invalid(fmt::format("missing field `url`{}", where));
  if (!*signature) return corrupt_error(fmt::format("missing field `signature`{} of the update manifest", where));
  return ManifestDownload{std::move(**url), std::move(**signature)};
}

// Reads exactly n decimal digits from position `at` into `out`. A text that is too short or holds
// a non-digit fails, so callers need not check the length first.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A year divisible by 4 is a leap year unless it is divisible by 100 and not by 400. `month`
  // must be 1 to 12, which the caller checks before calling.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The year is read before the length check because digits bounds-checks itself. Once 19
  // characters are known to exist, every fixed index up to 18 is in range.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
      !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 60) return false;
  size_t at = 19;
  // A dot must be followed by at least one digit, and any number of fraction digits is accepted.
  if (at < s.size() && s[at] == '.') {
    const size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  if (at == s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  int off_hour, off_minute;
  // An offset is exactly a sign plus HH:MM, six characters that end the text. With `at` at 19, the
  // text must therefore be 25 characters long.
  return at + 6 == s.size() && digits(s, at + 1, 2, off_hour) && s[at + 3] == ':' && digits(s, at + 4, 2, off_minute) &&
         off_hour <= 23 && off_minute <= 59;
}

AppResult<UpdateManifest> parse_update_manifest(std::string_view json_text) {
  json doc;
  try {
    doc = json::parse(json_text);
  } catch (const json::exception& e) {
    return invalid(e.what());
  }
  if (!doc.is_object()) return invalid("not a JSON object");

  UpdateManifest m;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return invalid("`version` is missing or not a text");
  m.version_text = version->get<std::string>();
  auto parsed = parse_semver(m.version_text);
  if (!parsed) return invalid(fmt::format("`{}` is not a semantic version", echo_text(m.version_text)));
  m.version = std::move(*parsed);

  auto notes = optional_text(doc, "notes", "");
  if (!notes) return std::unexpected(notes.error());
  m.notes = std::move(*notes);

  auto pub_date = doc.find("pub_date");
  // Null counts as absent, as it does for notes. A non-text value is shown in the error through
  // its JSON dump.
  if (pub_date != doc.end() && !pub_date->is_null()) {
    if (!pub_date->is_string() || !is_rfc3339_date_time(pub_date->get_ref<const std::string&>()))
      return std::unexpected(
          invalid(fmt::format("`pub_date` {} is not an RFC 3339 date-time", echo_text(pub_date->dump()))));
    m.pub_date = pub_date->get<std::string>();
  }

  auto platforms = doc.find("platforms");
  if (platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return invalid("`platforms` is not an object");
    for (const auto& [key, entry] : platforms->items()) {
      const std::string where = fmt::format(" in the entry {}", echo_text(key));
      if (!entry.is_object()) return invalid(fmt::format("the entry {} is not an object", echo_text(key)));
      auto download = parse_download(entry, where);
      if (!download) return std::unexpected(download.error());
      m.platforms.emplace(key, std::move(*download));
    }
  }
  // Either key alone starts the top-level pair, so a url without a signature is reported rather
  // than ignored.
  if (doc.contains("url") || doc.contains("signature")) {
    auto download = parse_download(doc, "");
    if (!download) return std::unexpected(download.error());
    m.top_level = std::move(*download);
  }
  // A manifest must offer at least one download in one of the two forms.
  if (m.platforms.empty() && !m.top_level) return invalid("no download (`platforms` or `url`)");
  return m;
}

AppResult<ManifestDownload> select_download(const UpdateManifest& manifest,
                                            const std::vector<std::string>& target_keys) {
  // Keys are tried in the caller's order and the first present one wins. The top-level pair serves
  // only when none of them matches.
  for (const auto& key : target_keys)
    if (auto it = manifest.platforms.find(key); it != manifest.platforms.end()) return it->second;
  if (manifest.top_level) return *manifest.top_level;
  // With no keys, the error names an empty target.
  return not_set_up_error(fmt::format("the update manifest has no download for the target `{}`",
                                      target_keys.empty() ? std::string() : target_keys.front()));
}
