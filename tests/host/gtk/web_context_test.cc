// The schemes of the real web context answer every request, also when they cannot serve it.
#include "host/gtk/host_fixture.h"

namespace {

using namespace host_test;

// The page's fetch of `url` within 5 s: "status body", "failed" or "pending".
std::string fetch_script(const std::string& url) {
  return "const timeout = new Promise((r) => setTimeout(() => r('pending'), 5000));\n"
         "const load = fetch('" +
         url +
         "').then(async (r) => r.status + ' ' + await r.text(),\n"
         "                                      () => 'failed');\n"
         "return await Promise.race([load, timeout]);";
}

class WebContextTest : public HostTest {};

TEST_F(WebContextTest, AProgramSchemeAnswersEvenWhenItsHandlerThrows) {
  schemes_.emplace_back("qlimg", [](const SchemeRequest& request) -> SchemeResponse {
    if (request.path == "/steam/1/cover") return {200, "text/plain", "Bild", {}};
    throw std::runtime_error("Handler kaputt");
  });
  start();
  WebKitWebView* view = open("main");
  EXPECT_EQ(js(view, fetch_script("qlimg://localhost/steam/1/cover")), R"("200 Bild")");
  EXPECT_EQ(js(view, fetch_script("qlimg://localhost/steam/1/throws")), R"("500 Handler kaputt")");
}

TEST_F(WebContextTest, ASchemeWithoutHandlerFinishesItsRequestsWithAnError) {
  schemes_.emplace_back("qlimg", SchemeHandler{});
  start();
  WebKitWebView* view = open("main");
  EXPECT_EQ(js(view, fetch_script("qlimg://localhost/steam/1/cover")), R"("failed")");
}

TEST_F(WebContextTest, UnknownPagesFallBackAndEveryHtmlAnswerCarriesThePolicy) {
  start();
  WebKitWebView* view = open("main", "no/such/page");
  EXPECT_EQ(js(view, "return document.body.textContent;"), R"("Testseite")");
  // The policy header is in force: an inline script does not run.
  EXPECT_EQ(js(view,
               "const s = document.createElement('script');\n"
               "s.textContent = 'window.__inlineRan = true';\n"
               "document.body.appendChild(s);\n"
               "return !!window.__inlineRan;"),
            "false");
}

}  // namespace
