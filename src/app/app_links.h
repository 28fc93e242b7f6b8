#pragma once
// The program's own links: the product website and the community invitation. Both are build
// constants; the website counts only when it is well formed.
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kWebsiteUrl = "https://quellarc.example";
inline constexpr std::string_view kCommunityUrl = "https://quellarc.example/discord";
inline constexpr std::string_view kWebsiteLabel = "Quellarc";

// Well formed: "https://", no blank, control character or byte 0x7F-0x9F, and a host (up to the
// first "/", "?" or "#") of ASCII letters, digits, "-", "." and ":" that holds a "." followed by
// at least one more character and does not end with ".".
bool is_well_formed_url(std::string_view url);
// The website when well formed.
std::optional<std::string> configured_website_url();
