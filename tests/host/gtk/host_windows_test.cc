// Windows of the real host: where their views may go and how they end.
#include "host/gtk/host_fixture.h"

namespace {

using namespace host_test;

class HostWindowsTest : public HostTest {
 protected:
  // Each test runs with the default fields, so unknown commands fail.
  void SetUp() override { start(); }
};

TEST_F(HostWindowsTest, WebLinksGoToTheBrowserAndNothingElseLeavesTheProgramsPages) {
  WebKitWebView* view = open("main");
  const std::string home = "orrelin://localhost/index.html";

  // An https address goes to the desktop opener instead of replacing the page.
  js(view, "location.href = 'https://example.org/hilfe?x=1'; return 0;");
  ASSERT_TRUE(pump_until([&] { return desktop_->opened().size() == 1; }));
  EXPECT_EQ(desktop_->opened()[0], "https://example.org/hilfe?x=1");

  // A link opening a new window is also handed to the opener.
  js(view,
     "const a = document.createElement('a');\n"
     "a.href = 'http://example.org/neu';\n"
     "a.target = '_blank';\n"
     "document.body.appendChild(a);\n"
     "a.click();\n"
     "return 0;");
  ASSERT_TRUE(pump_until([&] { return desktop_->opened().size() == 2; }));
  EXPECT_EQ(desktop_->opened()[1], "http://example.org/neu");

  for (const char* refused :
       {"file:///etc/passwd", "data:text/html,<p>x</p>", "about:blank", "asset://localhost/%2Fetc%2Fpasswd"}) {
    js(view, std::string("location.href = '") + refused + "'; return 0;");
  }
  // A refused address produces no event to wait for, hence the fixed wait.
  pump_for(500ms);
  EXPECT_EQ(desktop_->opened().size(), 2u) << "refused addresses are not opened either";
  EXPECT_EQ(webkit_web_view_get_uri(view), home);
  EXPECT_EQ(js(view, "return location.href;"), "\"" + home + "\"");

  // The program's own pages still load, and the channel still answers there.
  js(view, "location.href = 'orrelin://localhost/other.html'; return 0;");
  ASSERT_TRUE(pump_until([&] {
    return std::string(webkit_web_view_get_uri(view)) == "orrelin://localhost/other.html" &&
           !webkit_web_view_is_loading(view);
  }));
  // The default handler's failure proves that the channel answers on other.html.
  EXPECT_EQ(js(view, post_script("{cmd: 'x'}")), R"({"error":"Command x not found"})");
}

TEST_F(HostWindowsTest, ClosingTheViewDestroysTheWindowOnce) {
  WebKitWebView* view = open("main");
  open("crosshair", "other.html");
  // What WebDriver does when its session ends; the record's handlers go with it.
  g_signal_emit_by_name(view, "close");
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(host_->get_window("main"), nullptr);
  EXPECT_NE(host_->get_window("crosshair"), nullptr);
  // Destroying the host reports only the remaining window; "main" is not reported twice.
  host_.reset();
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"main", "crosshair"}));
}

}  // namespace
