/*
 * Reports how long the X display has been idle, in milliseconds, through the MIT-SCREEN-SAVER
 * extension on its own Xlib connection. The constructor opens the display, checks for the
 * extension and allocates one info record. idle_milliseconds refills that record under the lock on
 * each call, and the destructor frees the record before it closes the display.
 */
#include "platform/x11/xss_idle_source.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "base/mutex.h"

struct XssIdleSource::Impl {
  // One query at a time on the connection; the answer lands in `info`.
  Mutex mu;
  Display* display = nullptr;
  // Reused by every query; XScreenSaverQueryInfo overwrites it, which is why it is guarded.
  XScreenSaverInfo* info PT_GUARDED_BY(mu) = nullptr;
  bool extension = false;
};

XssIdleSource::XssIdleSource(const std::string& display_name) : impl_(std::make_unique<Impl>()) {
  impl_->display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (!impl_->display) return;
  int event_base = 0, error_base = 0;
  impl_->extension = XScreenSaverQueryExtension(impl_->display, &event_base, &error_base);
  if (impl_->extension) impl_->info = XScreenSaverAllocInfo();
}

XssIdleSource::~XssIdleSource() {
  if (impl_->info) XFree(impl_->info);
  if (impl_->display) XCloseDisplay(impl_->display);
}

bool XssIdleSource::available() const { return impl_->display && impl_->extension && impl_->info; }

std::optional<uint64_t> XssIdleSource::idle_milliseconds() {
  MutexLock lock(impl_->mu);
  // The lock is taken first, so the availability check and the query happen together.
  if (!available()) return std::nullopt;
  if (!XScreenSaverQueryInfo(impl_->display, DefaultRootWindow(impl_->display), impl_->info)) return std::nullopt;
  return static_cast<uint64_t>(impl_->info->idle);
}
