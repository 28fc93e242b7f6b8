// The product's icon on every window and in the tray, instead of the desktop's generic ones.
#include <gio/gio.h>

#include "host/gtk/host_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace host_test;

class WindowIconTest : public HostTest {};

// The icon's dark square at the top edge, outside the ring: #121318, opaque.
void expect_product_icon(GList* icons, const std::string& what) {
  GdkPixbuf* largest = nullptr;
  for (GList* i = icons; i; i = i->next) {
    auto* p = GDK_PIXBUF(i->data);
    if (!largest || gdk_pixbuf_get_width(p) > gdk_pixbuf_get_width(largest)) largest = p;
  }
  ASSERT_NE(largest, nullptr) << what << " has no icon";
  ASSERT_EQ(gdk_pixbuf_get_width(largest), 256) << what;
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(largest)) << what;
  const guchar* px = gdk_pixbuf_get_pixels(largest) + 20 * gdk_pixbuf_get_rowstride(largest) +
                     128 * gdk_pixbuf_get_n_channels(largest);
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{18, 19, 24, 255})) << what;
}

TEST_F(WindowIconTest, TheMainWindowAndTheOverlaysShowTheProductIcon) {
  start();
  const std::vector<WindowSpec> windows = {
      {.label = "main", .page = "index.html", .title = "Quellarc"},
      {.label = "crosshair",
       .page = "other.html",
       .title = "Crosshair",
       .width = 64,
       .height = 64,
       .min_width = 0,
       .min_height = 0,
       .kind = WindowKind::Overlay},
      {.label = "crosshair-popup",
       .page = "other.html",
       .title = "Crosshair",
       .width = 300,
       .height = 200,
       .min_width = 0,
       .min_height = 0,
       .kind = WindowKind::OverlayPopup},
      {.label = "clip-toast",
       .page = "other.html",
       .title = "Quellarc Clips",
       .width = 380,
       .height = 120,
       .min_width = 0,
       .min_height = 0,
       .overlay = true},
  };
  for (const auto& spec : windows) {
    ASSERT_NE(host_->create_window(spec), nullptr) << spec.label;
    GList* icons = gtk_window_get_icon_list(GTK_WINDOW(host_->windows()->widget(spec.label)));
    expect_product_icon(icons, spec.label);
    g_list_free(icons);
  }
  // Dialogs and any other window get it too.
  GList* defaults = gtk_window_get_default_icon_list();
  expect_product_icon(defaults, "the default");
  g_list_free(defaults);
}

// A session bus for the indicator. When the test has none it starts a private one, kept up until
// the process ends: the process's bus connection would end the process with its bus. Starting it
// clears DISPLAY and XDG_RUNTIME_DIR, which the tests after this one still need.
GDBusConnection* session_bus() {
  static const bool ready = [] {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : {"DISPLAY", "XDG_RUNTIME_DIR"})
      if (const char* value = g_getenv(name)) kept.emplace_back(name, value);
    g_test_dbus_up(g_test_dbus_new(G_TEST_DBUS_NONE));
    for (const auto& [name, value] : kept) g_setenv(name.c_str(), value.c_str(), TRUE);
    return true;
  }();
  (void)ready;
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// A property of the tray's item as a panel reads it over the bus; nothing when it cannot be read.
std::optional<std::string> read_item_property(GDBusConnection* bus, const char* name) {
  struct Read {
    bool done = false;
    std::optional<std::string> value;
  } read;
  g_dbus_connection_call(
      bus, g_dbus_connection_get_unique_name(bus), "/org/ayatana/NotificationItem/orrelin_tray",
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Read*>(data);
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
          GVariant* value = nullptr;
          g_variant_get(reply, "(v)", &value);
          if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) r->value = g_variant_get_string(value, nullptr);
          g_variant_unref(value);
          g_variant_unref(reply);
        }
        r->done = true;
      },
      &read);
  EXPECT_TRUE(pump_until([&] { return read.done; })) << name;
  return read.value;
}

// The same once the indicator has put its item on the bus, which it does in the background.
std::string item_property(GDBusConnection* bus, const char* name) {
  std::optional<std::string> value;
  EXPECT_TRUE(pump_until([&] { return (value = read_item_property(bus, name)).has_value(); })) << name;
  return value.value_or("");
}

TEST_F(WindowIconTest, TheTrayShowsTheProductIconWrittenIntoTheDataFolder) {
  GDBusConnection* bus = session_bus();
  ASSERT_NE(bus, nullptr) << "no session bus";
  // The test stands in for the panel: a tray nobody shows is not built.
  GVariant* owned =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  g_variant_unref(owned);

  TempDir data;
  data_dir_ = data.path();
  start();
  ASSERT_TRUE(host_->build_tray({"orrelin-tray", "Quellarc", {{"open", "Quellarc öffnen"}}}).has_value());

  const std::filesystem::path folder = item_property(bus, "IconThemePath");
  const std::string name = item_property(bus, "IconName");
  EXPECT_EQ(folder, data.path() / "icons");
  EXPECT_EQ(name, "quellarc");
  const auto file = folder / (name + ".svg");
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_TRUE(read_file(file).starts_with("<svg")) << read_file(file);

  // A second start finds the file in place and keeps it.
  const auto written = std::filesystem::last_write_time(file);
  host_.reset();
  start();
  ASSERT_TRUE(host_->build_tray({"orrelin-tray", "Quellarc", {{"open", "Quellarc öffnen"}}}).has_value());
  EXPECT_EQ(std::filesystem::last_write_time(file), written);

  host_.reset();
  GVariant* released =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (released) g_variant_unref(released);
  g_object_unref(bus);
}

}  // namespace
