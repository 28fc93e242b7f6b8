#include "host/gtk/program_identity.h"

#include <gtk/gtk.h>

#include <string>

void set_program_identity(std::string_view identifier, std::string_view product_name) {
  const std::string id(identifier);
  const std::string name(product_name);
  g_set_prgname(id.c_str());
  // GDK would capitalise the class from the program name; the desktop matches it as it stands.
  gdk_set_program_class(id.c_str());
  g_set_application_name(name.c_str());
}
