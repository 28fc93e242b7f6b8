#pragma once
// WebDriver sessions, only with --automation: a session names its browser "orrelin" and gets the
// program's main window as its view, built on demand by `main_view`. The driver ends the session
// by closing that view, which destroys the window. The main window's page may move to a newer web
// context; automation moves with it.
#include <webkit2/webkit2.h>

#include <functional>

class Automation {
 public:
  Automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);
  ~Automation();
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  WebKitWebView* main_view() const;
  // WebDriver moves to `next` (WebKit allows it on one context at a time): a session begun
  // from now on gets the main window's view there. A session open now cannot follow.
  void move_to(WebKitWebContext* next);

 private:
  WebKitWebContext* context_;
  std::function<WebKitWebView*()> main_view_;
};
