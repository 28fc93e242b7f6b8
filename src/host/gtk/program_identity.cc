/*
 * Copies the string views into NUL-terminated strings for GLib's program and application names and
 * GDK's window class.
 */
#include "host/gtk/program_identity.h"

#include <gtk/gtk.h>

#include <string>

void set_program_identity(std::string_view identifier, std::string_view product_name) {
  const std::string id(identifier);
  const std::string name(product_name);
  g_set_prgname(id.c_str());
  g_set_application_name(name.c_str());
}

void set_window_class(std::string_view identifier) { gdk_set_program_class(std::string(identifier).c_str()); }
