/*
 * Resolves the two configured links: a set environment variable, even an empty one, overrides the
 * built-in value, and the result counts only when is_well_formed_url accepts it.
 */
#include "app/app_links.h"

#include <cstdlib>

// Set by the build (CMakeLists.txt).
#ifndef ORRELIN_WEBSITE_URL
#define ORRELIN_WEBSITE_URL ""
#endif
#ifndef ORRELIN_COMMUNITY_URL
#define ORRELIN_COMMUNITY_URL ""
#endif

namespace {

std::optional<std::string> usable_link(const char* variable, std::string_view built_in) {
  const char* value = std::getenv(variable);
  const std::string_view url = value ? std::string_view(value) : built_in;
  if (!is_well_formed_url(url)) return std::nullopt;
  return std::string(url);
}

}  // namespace

bool is_well_formed_url(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view host = url.substr(kScheme.size());
  host = host.substr(0, host.find_first_of("/?#"));
  for (char c : host) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    if (!allowed) return false;
  }
  // For host "a.b" the dot is at 1, 2 < 3 holds and the host does not end with "."; "a." fails on
  // both counts.
  const size_t dot = host.find('.');
  return dot != std::string_view::npos && dot + 1 < host.size() && !host.ends_with('.');
}

std::optional<std::string> configured_website_url() { return usable_link(kWebsiteUrlVariable, ORRELIN_WEBSITE_URL); }

std::optional<std::string> configured_community_url() {
  return usable_link(kCommunityUrlVariable, ORRELIN_COMMUNITY_URL);
}
