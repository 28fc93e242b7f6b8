// Stands in for a desktop panel in tests: owns org.kde.StatusNotifierWatcher on the session bus
// and accepts tray items. Prints "ready" once the name is owned; runs until killed.
#include <gio/gio.h>

#include <cstdio>

// Introspection data for the one interface exported: every method takes a single string and every
// property is read-only.
static const char* kIntrospection =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

// Both methods take one string, so one handler serves them. It prints method, sender and argument
// as one line, flushed at once so a test reading stdout sees each registration as it happens, and
// answers with an empty reply.
static void on_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                    GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  const char* item = nullptr;
  g_variant_get(params, "(&s)", &item);
  std::printf("%s %s %s\n", method, sender, item);
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// IsStatusNotifierHostRegistered is always true and ProtocolVersion is 0. The only other property,
// RegisteredStatusNotifierItems, is an empty list, so registrations are printed but never listed.
static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                        gpointer) {
  if (g_str_equal(property, "IsStatusNotifierHostRegistered")) return g_variant_new_boolean(TRUE);
  if (g_str_equal(property, "ProtocolVersion")) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  // ready is printed only once the name is acquired; if the name is not obtained or is later lost,
  // the process exits with status 2.
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const char*, gpointer) { std::exit(2); }, nullptr, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
