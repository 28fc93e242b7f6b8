#pragma once
// The product's icon (packaging/quellarc.svg, built into the program) for the windows and the
// tray. Without it the desktop shows its generic icon.
#include <gtk/gtk.h>

#include <filesystem>

#include "base/app_error.h"

// Sets the icon on `window` and as the default of every window made from now on (dialogs too).
// UI thread. When the icon cannot be drawn (no SVG loader for GdkPixbuf, package librsvg2-common)
// the windows quietly keep the desktop's icon.
void set_product_icon(GtkWindow* window);

// The tray's indicator takes only icon names and files: writes the icon as "quellarc.svg" into
// `folder` (created when missing) unless it already holds these bytes. The file's path.
AppResult<std::filesystem::path> write_product_icon_file(const std::filesystem::path& folder);

inline constexpr const char* kProductIconName = "quellarc";
