#pragma once
// WebDriver sessions, only with --automation: a session names its browser "orrelin" and gets the
// program's main window as its view, built on demand by `main_view`. The driver ends the session
// by closing that view, which destroys the window.
#include <webkit2/webkit2.h>

#include <functional>

class Automation {
 public:
  Automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);
  ~Automation();
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  WebKitWebView* main_view() const;

 private:
  WebKitWebContext* context_;
  std::function<WebKitWebView*()> main_view_;
};
