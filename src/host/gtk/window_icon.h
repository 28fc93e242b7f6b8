#pragma once
// The product icon (packaging/quellarc.svg, carried inside the program) on a window, so the
// window manager, the task switcher and the taskbar show it instead of the desktop's generic one.
#include <gtk/gtk.h>

// Sets the icon in the sizes window managers ask for; UI thread only. Without an SVG loader for
// GdkPixbuf (librsvg) the window keeps the desktop's icon.
void set_product_icon(GtkWindow* window);
