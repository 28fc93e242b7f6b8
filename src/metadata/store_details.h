#pragma once
// The Steam store's public app details: one GET of "<store>/api/appdetails?appids=<id>&l=german"
// and what its reply says about the app.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "metadata/http_agent.h"

// Each field is absent when the reply has no non-blank text for it.
struct StoreDetails {
  std::optional<std::string> store_name;
  std::optional<std::string> app_type;
  std::optional<std::string> developers;  // joined with ", "
  std::optional<std::string> publishers;
  std::optional<std::string> release_date;
  std::optional<std::string> short_description;  // HTML entities replaced
  std::optional<std::string> header_url;
  std::optional<std::string> background_url;
  bool operator==(const StoreDetails&) const = default;
};
struct StoreNotFound {
  bool operator==(const StoreNotFound&) const = default;
};
struct StoreFailure {
  std::string message;  // German, stored as the row's error
  bool operator==(const StoreFailure&) const = default;
};
using StoreResult = std::variant<StoreDetails, StoreNotFound, StoreFailure>;

inline constexpr std::size_t kMaxStoreReplyBytes = 10'485'760;

// What a reply body says about `app_id`.
StoreResult parse_store_reply(uint32_t app_id, std::string_view body);
// Asks the store below `store_base` ("https://host") through `agent`.
StoreResult fetch_store_details(HttpAgent& agent, std::string_view store_base, uint32_t app_id);

// &quot; &#39; &amp; &lt; &gt;, each replaced over the whole text in this order.
std::string replace_html_entities(std::string text);
