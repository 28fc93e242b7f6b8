#pragma once
// A window left hidden gives up its page: after `delay` hidden, its web process is ended, so a
// window kept in the tray all day holds no page memory. Showing the window again loads the page
// anew (the page's stored choices live in the website data folder and stay). UI thread only.
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

inline constexpr std::chrono::milliseconds kViewReleaseDelay = std::chrono::minutes(5);

// kViewReleaseDelay; under --automation the tests may shorten it with ORRELIN_VIEW_RELEASE_MS.
std::chrono::milliseconds view_release_delay(bool automation);

class ViewRelease {
 public:
  // Watches `window` holding `view` (both must outlive this). With `armed` the countdown starts
  // now when the window is hidden, else at its next hide.
  ViewRelease(GtkWidget* window, WebKitWebView* view, std::string label, std::chrono::milliseconds delay, bool armed);
  ~ViewRelease();
  ViewRelease(const ViewRelease&) = delete;
  ViewRelease& operator=(const ViewRelease&) = delete;

  // The page is gone: nothing may be run in it until the window is shown again.
  bool released() const { return released_; }
  // The web process ended because this asked for it (not a crash).
  bool ended_on_purpose(WebKitWebProcessTerminationReason reason) const;
  // For a new view of a window whose page was given up: it stays given up, and `uri` loads when
  // the window is shown.
  void start_released(std::string uri);

 private:
  static void on_show(GtkWidget*, gpointer self);
  static void on_hide(GtkWidget*, gpointer self);
  static gboolean on_timeout(gpointer self);
  void arm();
  void disarm();
  void release();
  void restore();

  GtkWidget* window_;
  WebKitWebView* view_;
  std::string label_;
  std::chrono::milliseconds delay_;
  guint timer_ = 0;
  bool released_ = false;
  std::string uri_;  // the page to load again
};
