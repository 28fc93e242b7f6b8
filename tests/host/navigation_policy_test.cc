/*
 * Tests decide_navigation on every URI kind the web view may meet. It is checked twice: once for a
 * navigation inside the view and once for a request to open a new window. Only the app's own
 * scheme on exactly localhost with a path loads in the view, and never in a new window. http and
 * https links go to the outside browser in either case, and anything else is refused.
 */
#include "host/navigation_policy.h"

#include <gtest/gtest.h>

namespace {

TEST(NavigationPolicy, OnlyOwnPagesLoadWebLinksGoToTheBrowser) {
  using enum NavigationDecision;
  struct Case {
    const char* uri;
    NavigationDecision in_view;
    NavigationDecision new_window;
  } cases[] = {
      {"orrelin://localhost/", Load, Refuse},
      {"orrelin://localhost/index.html", Load, Refuse},
      {"orrelin://localhost/crosshair.html?x=1#y", Load, Refuse},
      {"https://quellarc.example/", OpenInBrowser, OpenInBrowser},
      {"http://example.org/a?b", OpenInBrowser, OpenInBrowser},
      {"HTTPS://example.org/", OpenInBrowser, OpenInBrowser},
      {"https:example.org", Refuse, Refuse},
      {"orrelin://localhost", Refuse, Refuse},
      {"orrelin://localhost.evil/", Refuse, Refuse},
      {"orrelin://localhost:8080/", Refuse, Refuse},
      {"orrelin://other/index.html", Refuse, Refuse},
      {"file:///etc/passwd", Refuse, Refuse},
      {"asset://localhost/%2Ftmp%2Fa.mp4", Refuse, Refuse},
      {"qlimg://localhost/steam/1/cover", Refuse, Refuse},
      {"about:blank", Refuse, Refuse},
      {"data:text/html,<p>x</p>", Refuse, Refuse},
      {"javascript:alert(1)", Refuse, Refuse},
      {"blob:orrelin://localhost/1234", Refuse, Refuse},
      {"", Refuse, Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(c.uri, NavigationKind::InView), c.in_view) << c.uri;
    EXPECT_EQ(decide_navigation(c.uri, NavigationKind::NewWindow), c.new_window) << c.uri;
  }
}

}  // namespace
