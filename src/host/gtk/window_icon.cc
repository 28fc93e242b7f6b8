/*
 * Turns the product SVG embedded in the binary into window icons and an icon file on disk. render
 * feeds the bytes through a GdkPixbuf loader, and icon_list renders seven sizes once and keeps
 * them. set_product_icon installs that list as the process default and on the given window.
 * write_product_icon_file keeps an identical existing file, and otherwise writes a new one.
 */
#include "host/gtk/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <string_view>
#include <system_error>

#include "base/text_file.h"
#include "export/export_file.h"

// The bytes of packaging/quellarc.svg, put there by the build (packaging/incbin.cmake).
extern "C" const unsigned char quellarc_product_icon[];
extern "C" const unsigned char quellarc_product_icon_end[];

namespace {

std::string_view icon_svg() {
  return {reinterpret_cast<const char*>(quellarc_product_icon),
          static_cast<std::size_t>(quellarc_product_icon_end - quellarc_product_icon)};
}

void on_size_prepared(GdkPixbufLoader* loader, int, int, gpointer size) {
  // Forces the drawing to the requested square size whatever the SVG declares; the size travels as
  // the signal's user data.
  gdk_pixbuf_loader_set_size(loader, GPOINTER_TO_INT(size), GPOINTER_TO_INT(size));
}

// The icon drawn at `size` pixels square; null when GdkPixbuf cannot draw SVG.
GdkPixbuf* render(int size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr);
  if (!loader) return nullptr;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), GINT_TO_POINTER(size));
  const auto svg = icon_svg();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* drawn = gdk_pixbuf_loader_get_pixbuf(loader)) pixbuf = GDK_PIXBUF(g_object_ref(drawn));
  } else {
    // The loader is closed on a failed write too, before it is released.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The sizes window managers and task bars pick from; kept for the whole process.
GList* icon_list() {
  // Built once on first use. Sizes that fail to render are left out, so the list may be shorter,
  // or null when none render.
  static GList* list = [] {
    GList* out = nullptr;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
      if (GdkPixbuf* p = render(size)) out = g_list_append(out, p);
    return out;
  }();
  return list;
}

}  // namespace

void set_product_icon(GtkWindow* window) {
  GList* list = icon_list();
  if (!list) return;
  // The process-wide default is set only on the first call that has a list.
  static const bool default_set = [list] {
    gtk_window_set_default_icon_list(list);
    return true;
  }();
  (void)default_set;
  if (window) gtk_window_set_icon_list(window, list);
}

AppResult<std::filesystem::path> write_product_icon_file(const std::filesystem::path& folder) {
  const auto file = folder / (std::string(kProductIconName) + ".svg");
  // Anything larger than the icon cannot hold its bytes.
  if (auto held = read_binary_file(file, icon_svg().size()); held && *held == icon_svg()) return file;
  std::error_code ec;
  // Reached when the file is missing, unreadable or different; the folder is created first, and a
  // failure to create it stops here with the system's message.
  std::filesystem::create_directories(folder, ec);
  if (ec) return message_error(folder.string() + " konnte nicht angelegt werden: " + ec.message());
  if (auto written = write_export_file(file, icon_svg()); !written) return std::unexpected(written.error());
  return file;
}
