#pragma once
// Who the program is towards the desktop: its identifier becomes the program name and the window
// class (WM_CLASS) of every window, its product name the name the desktop shows, so that the
// windows group under the program's own entry.
#include <string_view>

// Before GTK starts: the program name and the shown name.
void set_program_identity(std::string_view identifier, std::string_view product_name);
// After GTK started (it sets the class from the program name while it starts), before the first
// window: the class as it stands, not capitalised.
void set_window_class(std::string_view identifier);
