#include "app/app_links.h"

bool is_well_formed_url(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  std::string_view host = url.substr(scheme_end + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  const size_t dot = host.find('.');
  return dot != std::string_view::npos && dot + 1 < host.size();
}

std::optional<std::string> configured_website_url() {
  if (!is_well_formed_url(kWebsiteUrl)) return std::nullopt;
  return std::string(kWebsiteUrl);
}
