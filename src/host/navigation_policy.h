#pragma once
// Where a web view may go. Only the program's own pages (orrelin://localhost/) load in a view, so
// no other page ever holds the command channel, not even during a provisional load. Web links
// (http, https) open in the user's browser; everything else is refused. No page opens a new view.
#include <string_view>

enum class NavigationKind { InView, NewWindow };
enum class NavigationDecision { Load, OpenInBrowser, Refuse };

NavigationDecision decide_navigation(std::string_view uri, NavigationKind kind);

// True for an address of the program's own pages.
bool is_own_page_uri(std::string_view uri);
