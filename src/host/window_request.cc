/*
 * Checks a "__window" command: the action must be a string, the target defaults to the caller,
 * permission is decided before the action name is looked up, and a known action becomes a
 * WindowRequest.
 */
#include "host/window_request.h"

#include <array>
#include <optional>
#include <utility>

#include "app/app_info.h"

namespace {

// One entry per WindowAction; action_named compares names exactly, case included.
constexpr std::array<std::pair<std::string_view, WindowAction>, 9> kActions{{
    {"show", WindowAction::Show},
    {"hide", WindowAction::Hide},
    {"close", WindowAction::Close},
    {"minimize", WindowAction::Minimize},
    {"unminimize", WindowAction::Unminimize},
    {"toggleMaximize", WindowAction::ToggleMaximize},
    {"isMaximized", WindowAction::IsMaximized},
    {"setFocus", WindowAction::SetFocus},
    {"startDragging", WindowAction::StartDragging},
}};

std::optional<WindowAction> action_named(std::string_view name) {
  for (auto [text, action] : kActions)
    if (text == name) return action;
  return std::nullopt;
}

bool allowed_on_itself(std::string_view caller, std::string_view action) {
  if (action == "show" || action == "hide" || action == "setFocus" || action == "unminimize") return true;
  // The setup program's frameless window draws its own title bar.
  return caller == kSetupWindowLabel && (action == "minimize" || action == "close" || action == "startDragging");
}

}  // namespace

AppResult<WindowRequest> read_window_request(const nlohmann::json& args, std::string_view caller) {
  if (!args.is_object() || !args.contains("action") || !args["action"].is_string())
    return message_error("__window: action fehlt");
  const std::string action = args["action"].get<std::string>();
  std::string target(caller);
  // A label that is not a string is ignored and the caller stays the target.
  if (args.contains("label") && args["label"].is_string()) target = args["label"].get<std::string>();
  // The main window may use any action on any label. Every other caller must target itself with an
  // allowed action, so an unknown action from such a window reports "nicht erlaubt" rather than an
  // unknown action.
  if (caller != kMainWindowLabel && (target != caller || !allowed_on_itself(caller, action)))
    return message_error("__window " + action + " ist für das Fenster " + std::string(caller) + " nicht erlaubt");
  auto known = action_named(action);
  if (!known) return message_error("__window: unbekannte Aktion " + action);
  return WindowRequest{*known, std::move(target)};
}
