/*
 * Tests read_window_request, which turns a page's window request into an action and a target
 * window, or a German refusal. The main window may apply any known action to any window named by a
 * string label. Other windows may only show, hide, focus or unminimise themselves. The setup
 * window may also minimise, close and drag itself. Actions and caller names are matched
 * case-sensitively, and requests without a string action are refused first.
 */
#include "host/window_request.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(WindowRequest, MainActsOnEveryWindowOthersOnlyShowHideAndFocusThemselves) {
  struct Case {
    std::string caller;
    json args;
    std::optional<WindowAction> action;  // nothing: refused
    std::string target_or_error;
  } cases[] = {
      {"main", {{"action", "minimize"}}, WindowAction::Minimize, "main"},
      {"main", {{"action", "close"}, {"label", "crosshair"}}, WindowAction::Close, "crosshair"},
      {"main", {{"action", "isMaximized"}, {"label", 5}}, WindowAction::IsMaximized, "main"},
      {"main", {{"action", "startDragging"}}, WindowAction::StartDragging, "main"},
      {"crosshair", {{"action", "show"}}, WindowAction::Show, "crosshair"},
      {"crosshair", {{"action", "hide"}, {"label", "crosshair"}}, WindowAction::Hide, "crosshair"},
      {"clip-toast", {{"action", "setFocus"}}, WindowAction::SetFocus, "clip-toast"},
      {"clip-toast", {{"action", "unminimize"}}, WindowAction::Unminimize, "clip-toast"},
      {"crosshair", {{"action", "close"}}, std::nullopt, "__window close ist für das Fenster crosshair nicht erlaubt"},
      {"crosshair",
       {{"action", "show"}, {"label", "main"}},
       std::nullopt,
       "__window show ist für das Fenster crosshair nicht erlaubt"},
      {"crosshair",
       {{"action", "toggleMaximize"}},
       std::nullopt,
       "__window toggleMaximize ist für das Fenster crosshair nicht erlaubt"},
      {"crosshair",
       {{"action", "startDragging"}},
       std::nullopt,
       "__window startDragging ist für das Fenster crosshair nicht erlaubt"},
      {"crosshair", {{"action", "bogus"}}, std::nullopt, "__window bogus ist für das Fenster crosshair nicht erlaubt"},
      // The setup program's frameless window minimises, closes and drags itself, nothing more.
      {"setup", {{"action", "minimize"}}, WindowAction::Minimize, "setup"},
      {"setup", {{"action", "close"}}, WindowAction::Close, "setup"},
      {"setup", {{"action", "startDragging"}}, WindowAction::StartDragging, "setup"},
      {"setup", {{"action", "show"}}, WindowAction::Show, "setup"},
      {"setup",
       {{"action", "toggleMaximize"}},
       std::nullopt,
       "__window toggleMaximize ist für das Fenster setup nicht erlaubt"},
      {"setup",
       {{"action", "close"}, {"label", "main"}},
       std::nullopt,
       "__window close ist für das Fenster setup nicht erlaubt"},
      {"main", {{"action", "bogus"}}, std::nullopt, "__window: unbekannte Aktion bogus"},
      {"main", {{"action", "Show"}}, std::nullopt, "__window: unbekannte Aktion Show"},
      {"main", json::object(), std::nullopt, "__window: action fehlt"},
      {"main", {{"action", 1}}, std::nullopt, "__window: action fehlt"},
      {"main", json::array({"show"}), std::nullopt, "__window: action fehlt"},
      {"Main",
       {{"action", "close"}, {"label", "main"}},
       std::nullopt,
       "__window close ist für das Fenster Main nicht erlaubt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller + " " + c.args.dump());
    auto r = read_window_request(c.args, c.caller);
    if (c.action) {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      EXPECT_EQ(r->action, *c.action);
      EXPECT_EQ(r->target, c.target_or_error);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().display(), c.target_or_error);
    }
  }
}

}  // namespace
