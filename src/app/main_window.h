#pragma once
// The main window of the pages.
#include "app/app_handle.h"

// Show, un-minimise and focus the window "main", when it exists.
void show_main_window(AppHandle& app);
