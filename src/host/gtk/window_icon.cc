#include "host/gtk/window_icon.h"

#include <initializer_list>

// The bytes of packaging/quellarc.svg, put there by the build.
extern "C" const unsigned char quellarc_product_icon[];
extern "C" const unsigned char quellarc_product_icon_end[];

namespace {

GdkPixbuf* render(int size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  if (!loader) return nullptr;
  gdk_pixbuf_loader_set_size(loader, size, size);
  const auto length = static_cast<gsize>(quellarc_product_icon_end - quellarc_product_icon);
  const gboolean written = gdk_pixbuf_loader_write(loader, quellarc_product_icon, length, nullptr);
  // Closed in any case: a loader finalised while open complains on stderr.
  const gboolean closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (icon) g_object_ref(icon);
  g_object_unref(loader);
  return icon;
}

// Drawn once and kept for every window.
GList* product_icons() {
  static GList* const icons = [] {
    GList* list = nullptr;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
      if (GdkPixbuf* icon = render(size)) list = g_list_append(list, icon);
    return list;
  }();
  return icons;
}

}  // namespace

void set_product_icon(GtkWindow* window) {
  if (GList* icons = product_icons()) gtk_window_set_icon_list(window, icons);
}
