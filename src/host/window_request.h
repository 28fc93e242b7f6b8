#pragma once
// The host's own page command "__window" {action, label?}: which window action a page asks for
// and whether its window may do it. The label defaults to the calling window. The main page may
// act on every window; any other page may only show, hide, focus and un-minimise itself (the setup window may also
// minimise, close and drag itself).
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/app_error.h"

enum class WindowAction {
  Show,
  Hide,
  Close,
  Minimize,
  Unminimize,
  ToggleMaximize,
  IsMaximized,
  SetFocus,
  StartDragging,
};

struct WindowRequest {
  WindowAction action;
  std::string target;  // label of the window to act on
};

// The request, or the error whose text the page receives.
AppResult<WindowRequest> read_window_request(const nlohmann::json& args, std::string_view caller);
