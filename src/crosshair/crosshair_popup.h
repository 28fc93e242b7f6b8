#pragma once
// The quick-control popup: opening takes the foreground and remembers who had it; closing can
// give it back. Of two racing opens (or closes) only the first acts. While it is open Escape is
// a system-wide hotkey that closes it.
#include <optional>

#include "app/app_handle.h"

void open_crosshair_popup(AppHandle& app);
void close_crosshair_popup(AppHandle& app, bool return_focus);
// The page's request; a close because the popup lost the focus is ignored in its first 400 ms
// and otherwise leaves the focus where it went.
void handle_crosshair_popup(AppHandle& app, bool open, std::optional<bool> blurred);
// Closes the popup, shows the main window and sends it to the studio page.
void open_crosshair_studio_task(AppHandle& app);
