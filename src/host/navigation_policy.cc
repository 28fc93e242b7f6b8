/*
 * Classifies a URI for a web view: only the program's own origin may load, and only in the same
 * view; http and https links go to the browser; all else is refused.
 */
#include "host/navigation_policy.h"

#include "app/app_info.h"
#include "base/text_util.h"

bool is_own_page_uri(std::string_view uri) {
  // The origin and the slash after it: "orrelin://localhost.evil/" or "...localhost:8/" are not ours.
  return uri.size() > kPageOrigin.size() && uri.starts_with(kPageOrigin) && uri[kPageOrigin.size()] == '/';
}

NavigationDecision decide_navigation(std::string_view uri, NavigationKind kind) {
  if (is_own_page_uri(uri))
    return kind == NavigationKind::InView ? NavigationDecision::Load : NavigationDecision::Refuse;
  const auto colon = uri.find(':');
  const std::string scheme = colon == std::string_view::npos ? "" : ascii_lower(uri.substr(0, colon));
  if ((scheme == "http" || scheme == "https") && uri.substr(colon + 1).starts_with("//"))
    return NavigationDecision::OpenInBrowser;
  return NavigationDecision::Refuse;
}
