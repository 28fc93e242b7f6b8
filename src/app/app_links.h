#pragma once
// The program's own links: the product website and the community invitation. Both are build
// options (CMake ORRELIN_WEBSITE_URL and ORRELIN_COMMUNITY_URL), empty unless given; the
// environment variable of the same name replaces the built-in one when it is set (set to an
// empty text it switches the link off). A link counts only when it is well formed.
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kWebsiteUrlVariable = "ORRELIN_WEBSITE_URL";
inline constexpr const char* kCommunityUrlVariable = "ORRELIN_COMMUNITY_URL";
inline constexpr std::string_view kWebsiteLabel = "Quellarc";

// Well formed: "https://", no blank, control character or byte 0x7F-0x9F, and a host (up to the
// first "/", "?" or "#") of ASCII letters, digits, "-", "." and ":" that holds a "." followed by
// at least one more character and does not end with ".".
bool is_well_formed_url(std::string_view url);
// The website when set up and well formed.
std::optional<std::string> configured_website_url();
// The community invitation when set up and well formed.
std::optional<std::string> configured_community_url();
