/*
 * Shows, un-minimises and focuses the main window when get_window finds it.
 */
#include "app/main_window.h"

#include "app/app_info.h"

void show_main_window(AppHandle& app) {
  auto window = app.get_window(kMainWindowLabel);
  if (!window) return;
  window->show();
  window->unminimize();
  window->set_focus();
}
