#pragma once
// The command channel "ipc" of a page: reads one script message, answers the host's own
// "__window" through `window_action` and hands every other command to `dispatch`. Each message is
// answered exactly once, on the UI thread: a reply as the JSON text of the value (the page's
// bridge parses it, so keys keep the program's order), a failure as its error text.
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "base/app_error.h"
#include "host/host_callbacks.h"

using WindowActionFn =
    std::function<AppResult<nlohmann::ordered_json>(const std::string& caller, const nlohmann::json& args)>;

// Called from the script-message signal of the window `window_label`, whose view shows
// `page_uri` (messages from any page but the program's own are refused).
void handle_page_message(const char* page_uri, const std::string& window_label, JSCValue* message,
                         WebKitScriptMessageReply* reply, const std::function<void(PageCommand&&)>& dispatch,
                         const WindowActionFn& window_action);
