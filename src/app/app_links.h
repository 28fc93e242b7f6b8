#pragma once
// The program's own links: the product website and the community invitation. Both are build
// constants; the website counts only when it is well formed.
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kWebsiteUrl = "https://quellarc.example";
inline constexpr std::string_view kCommunityUrl = "https://quellarc.example/discord";
inline constexpr std::string_view kWebsiteLabel = "Quellarc";

// Well formed: no blank or control character, and the host (after "://", up to the first "/",
// "?" or "#") holds a "." followed by at least one more character.
bool is_well_formed_url(std::string_view url);
// The website when well formed.
std::optional<std::string> configured_website_url();
