#include "app/app_links.h"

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
  const size_t dot = host.find('.');
  return dot != std::string_view::npos && dot + 1 < host.size() && !host.ends_with('.');
}

std::optional<std::string> configured_website_url() {
  if (!is_well_formed_url(kWebsiteUrl)) return std::nullopt;
  return std::string(kWebsiteUrl);
}
