#pragma once
// The tray icon on Ayatana AppIndicator, with the program's menu. There is no left click: the
// middle click activates the "open" item. A tray that no panel (StatusNotifier host) would show
// counts as no tray, so the window stays reachable.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "base/mutex.h"

class GtkTray {
 public:
  // The product icon is written into `icon_folder` for the indicator; without a folder (or when
  // writing fails) the icon theme's game icon stands in.
  explicit GtkTray(std::optional<std::filesystem::path> icon_folder = std::nullopt)
      : icon_folder_(std::move(icon_folder)) {}
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  // Builds the icon; an error when there is none. `on_menu` gets the item id of a click, on the
  // UI thread. Callable from any thread.
  AppResult<void> build(const TraySpec& spec, std::function<void(std::string_view item_id)> on_menu);
  // The icon with this id while it exists; any thread.
  std::shared_ptr<TrayIcon> find(std::string_view id);

  struct Icon;

 private:
  std::optional<std::filesystem::path> icon_folder_;
  Mutex mutex_;
  std::shared_ptr<Icon> icon_ GUARDED_BY(mutex_);
};
