#include "host/gtk/window_icon.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

TEST(WindowIcon, AWindowGetsTheProductIconInTheUsualSizes) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EXPECT_EQ(gtk_window_get_icon_list(GTK_WINDOW(window)), nullptr);
  set_product_icon(GTK_WINDOW(window));
  GList* icons = gtk_window_get_icon_list(GTK_WINDOW(window));
  std::set<int> sizes;
  GdkPixbuf* largest = nullptr;
  for (GList* i = icons; i; i = i->next) {
    auto* icon = GDK_PIXBUF(i->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
    sizes.insert(gdk_pixbuf_get_width(icon));
    if (gdk_pixbuf_get_width(icon) == 256) largest = icon;
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
  // The icon's own dark tile, not the desktop's generic picture: a point left of the ring.
  ASSERT_NE(largest, nullptr);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(largest));
  const guchar* p = gdk_pixbuf_get_pixels(largest) + 128 * gdk_pixbuf_get_rowstride(largest) + 24 * 4;
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0x12, 0x13, 0x18, 0xff}));
  g_list_free(icons);
  gtk_widget_destroy(window);
}
