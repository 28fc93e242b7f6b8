#pragma once
// The clip notice window on GTK: an overlay window showing "overlay.html#toast", created by the
// first notice and then only moved, shown and hidden.
#include <memory>

#include "clips/clip_toast.h"

class GtkHost;

std::shared_ptr<ClipToastWindow> make_gtk_clip_toast_window(GtkHost& host);
