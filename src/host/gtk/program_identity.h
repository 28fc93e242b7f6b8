#pragma once
// Who the program is towards the desktop: its identifier becomes the program name and the window
// class (WM_CLASS) of every window, its product name the name the desktop shows, so that the
// windows group under the program's own entry. Before GTK starts.
#include <string_view>

void set_program_identity(std::string_view identifier, std::string_view product_name);
