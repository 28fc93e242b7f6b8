/*
 * Shows one AppIndicator tray icon with a menu. build first writes the product icon to a folder
 * when one is set, then on the UI thread checks for a StatusNotifier watcher, creates the
 * indicator and menu and stores the icon under the mutex, replacing any earlier one. find hands
 * out handles sharing that icon, so its GTK objects live until the last holder drops it, and their
 * GTK calls are posted to the UI thread.
 */
#include "host/gtk/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <exception>

#include "base/log.h"
#include "host/gtk/window_icon.h"
#include "host/ui_thread.h"

struct GtkTray::Icon {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;  // our own reference
  std::string id;
  // The last holder may be a worker: the GTK objects go on the UI thread.
  ~Icon() {
    // The pointers are copied into the job since the Icon may be gone when it runs.
    run_on_ui([indicator = indicator, menu = menu] {
      if (indicator) {
        app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator);
      }
      if (menu) {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
      }
    });
  }
};

namespace {

class GtkTrayIcon final : public TrayIcon {
 public:
  explicit GtkTrayIcon(std::shared_ptr<GtkTray::Icon> icon) : icon_(std::move(icon)) {}
  void set_tooltip(const std::string& text) override {
    // The job keeps the shared icon, so the indicator outlives the posted call even if this handle
    // is dropped first.
    run_on_ui([icon = icon_, text] { app_indicator_set_title(icon->indicator, text.c_str()); });
  }

 private:
  std::shared_ptr<GtkTray::Icon> icon_;
};

// A tray that no panel shows is no tray: without a StatusNotifier watcher on the session bus the
// window must stay reachable.
AppResult<void> status_notifier_present() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  // A session bus counts when its address is set or, failing that, when the runtime folder holds a
  // bus entry.
  bool have_bus = address && *address;
  if (!have_bus && runtime && *runtime) {
    have_bus = g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
  }
  if (!have_bus) return message_error("keine D-Bus-Sitzung");
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = std::string("keine D-Bus-Sitzung: ") + (error ? error->message : "");
    g_clear_error(&error);
    return message_error(std::move(text));
  }
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string text = std::string("D-Bus-Abfrage fehlgeschlagen: ") + (error ? error->message : "");
    g_clear_error(&error);
    return message_error(std::move(text));
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) return message_error("kein StatusNotifier-Host (Infobereich) vorhanden");
  return {};
}

struct MenuAction {
  std::function<void(std::string_view)> on_menu;
  std::string id;
};

void on_menu_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<MenuAction*>(data);
  try {
    if (action->on_menu) action->on_menu(action->id);
  } catch (const std::exception& e) {
    log_error("Menüpunkt " + action->id + " fehlgeschlagen: " + e.what());
  } catch (...) {
    log_error("Menüpunkt " + action->id + " fehlgeschlagen");
  }
}

}  // namespace

GtkTray::~GtkTray() = default;

AppResult<void> GtkTray::build(const TraySpec& spec, std::function<void(std::string_view)> on_menu) {
  std::optional<std::filesystem::path> icon_file;
  if (icon_folder_) {
    if (auto written = write_product_icon_file(*icon_folder_)) {
      icon_file = *written;
    } else {
      log_warn("Tray-Symbol ohne Programmsymbol: " + written.error().display());
    }
  }
  AppResult<void> built;
  run_on_ui_sync([&] {
    if (built = status_notifier_present(); !built) return;
    auto icon = std::make_shared<Icon>();
    icon->id = spec.id;
    // Panels look the name up in the given folder.
    icon->indicator =
        icon_file
            ? app_indicator_new_with_path(spec.id.c_str(), kProductIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                          icon_file->parent_path().c_str())
            : app_indicator_new(spec.id.c_str(), "applications-games", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    // Without a written file the indicator uses the themed icon applications-games; a null
    // indicator ends the build with an error and stores nothing.
    if (!icon->indicator) {
      built = message_error("AppIndicator nicht erstellt");
      return;
    }
    app_indicator_set_title(icon->indicator, spec.tooltip.c_str());
    // ref_sink makes the menu's floating reference the one Icon::menu holds, which the destructor
    // releases after destroying the menu.
    icon->menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    for (const auto& item : spec.menu) {
      GtkWidget* entry =
          item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
      if (!item.id.empty()) {
        // Each item gets its own heap MenuAction with a copy of the callback; GLib deletes it
        // through the destroy notify once the handler is gone.
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(on_menu_activate), new MenuAction{on_menu, item.id},
            [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); }, GConnectFlags(0));
        // The open item doubles as the indicator's secondary-activate target, firing the same
        // handler.
        if (item.id == "open") app_indicator_set_secondary_activate_target(icon->indicator, entry);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(icon->menu), entry);
    }
    gtk_widget_show_all(icon->menu);
    app_indicator_set_menu(icon->indicator, GTK_MENU(icon->menu));
    app_indicator_set_status(icon->indicator, APP_INDICATOR_STATUS_ACTIVE);
    // Any earlier icon is released once the handles find gave out for it are gone.
    MutexLock lock(mutex_);
    icon_ = std::move(icon);
  });
  return built;
}

std::shared_ptr<TrayIcon> GtkTray::find(std::string_view id) {
  MutexLock lock(mutex_);
  // Only the one stored icon can match; another id or no stored icon gives nullptr.
  if (!icon_ || icon_->id != id) return nullptr;
  return std::make_shared<GtkTrayIcon>(icon_);
}
