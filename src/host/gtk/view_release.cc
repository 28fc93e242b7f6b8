/*
 * Counts down while a window stays hidden, then ends its view's web process, and reloads the
 * remembered address when the window is shown again. The show and hide signals disarm and arm a
 * single GLib timeout, and on_timeout releases only if the window is still hidden and not already
 * released. released_ is set before termination so that ended_on_purpose can tell this ending from
 * a crash, and start_released lets a new view begin in the released state.
 */
#include "host/gtk/view_release.h"

#include <charconv>
#include <cstring>

#include "base/log.h"

std::chrono::milliseconds view_release_delay(bool automation) {
  if (!automation) return kViewReleaseDelay;
  const char* text = g_getenv("ORRELIN_VIEW_RELEASE_MS");
  long long ms = 0;
  if (!text || !*text) return kViewReleaseDelay;
  auto [end, error] = std::from_chars(text, text + std::strlen(text), ms);
  // The whole text must be a positive integer: "250" gives 250 ms, while "250ms", "0" or "-5" fall
  // back to the five-minute default.
  if (error != std::errc() || *end != '\0' || ms <= 0) return kViewReleaseDelay;
  return std::chrono::milliseconds(ms);
}

ViewRelease::ViewRelease(GtkWidget* window, WebKitWebView* view, std::string label, std::chrono::milliseconds delay,
                         bool armed)
    : window_(window), view_(view), label_(std::move(label)), delay_(delay) {
  g_signal_connect(window_, "show", G_CALLBACK(on_show), this);
  g_signal_connect(window_, "hide", G_CALLBACK(on_hide), this);
  // A window that is already visible when this is built is not armed; its first hide starts the
  // countdown.
  if (armed && !gtk_widget_get_visible(window_)) arm();
}

ViewRelease::~ViewRelease() {
  disarm();
  g_signal_handlers_disconnect_by_data(window_, this);
}

bool ViewRelease::ended_on_purpose(WebKitWebProcessTerminationReason reason) const {
  return released_ && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
}

void ViewRelease::start_released(std::string uri) {
  disarm();
  uri_ = std::move(uri);
  released_ = true;
}

void ViewRelease::on_show(GtkWidget*, gpointer self) {
  auto* r = static_cast<ViewRelease*>(self);
  r->disarm();
  if (r->released_) r->restore();
}

void ViewRelease::on_hide(GtkWidget*, gpointer self) { static_cast<ViewRelease*>(self)->arm(); }

gboolean ViewRelease::on_timeout(gpointer self) {
  auto* r = static_cast<ViewRelease*>(self);
  // Cleared first because the source ends itself by returning G_SOURCE_REMOVE, so a later disarm
  // must not remove it again.
  r->timer_ = 0;
  if (!gtk_widget_get_visible(r->window_) && !r->released_) r->release();
  return G_SOURCE_REMOVE;
}

void ViewRelease::arm() {
  disarm();
  timer_ = g_timeout_add(static_cast<guint>(delay_.count()), on_timeout, this);
}

void ViewRelease::disarm() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void ViewRelease::release() {
  const char* uri = webkit_web_view_get_uri(view_);
  // A view that never loaded a page has nothing to give up.
  if (!uri || !*uri) return;
  uri_ = uri;
  released_ = true;  // before the call: its termination signal must see a release, not a crash
  webkit_web_view_terminate_web_process(view_);
  log_info("Fenster " + label_ + " im Hintergrund: Webseite freigegeben");
}

void ViewRelease::restore() {
  released_ = false;
  // The page state is gone with its process: the page starts at its beginning (the dashboard).
  webkit_web_view_load_uri(view_, uri_.c_str());
  log_info("Fenster " + label_ + " wieder angezeigt: Webseite neu geladen");
}
