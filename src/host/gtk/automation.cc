/*
 * Connects WebDriver automation to a WebKit context. The Automation object listens for
 * automation-started on its current context, names each new session and answers the session's
 * create-web-view requests with the main view given by the stored callback.
 */
#include "host/gtk/automation.h"

#include <exception>

#include "base/log.h"

namespace {

// Runs inside a GLib signal, so no exception may leave it. A failure to build the main view is
// logged, and the session gets no view.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  try {
    return static_cast<Automation*>(data)->main_view();
  } catch (const std::exception& e) {
    log_error(std::string("Automatisierung: kein Fenster: ") + e.what());
  } catch (...) {
    log_error("Automatisierung: kein Fenster");
  }
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // Only C calls below: nothing here can throw.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "orrelin");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session's handler receives the same Automation pointer as its data.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

Automation::Automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view)
    : context_(context), main_view_(std::move(main_view)) {
  g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
}

// Disconnects every handler whose data is this object from the current context, so that context no
// longer calls into it.
Automation::~Automation() { g_signal_handlers_disconnect_by_data(context_, this); }

WebKitWebView* Automation::main_view() const { return main_view_ ? main_view_() : nullptr; }

void Automation::move_to(WebKitWebContext* next) {
  // Moving to the same context does nothing. Otherwise automation is switched off on the old
  // context before it is switched on for `next`, and the started handler moves with it.
  if (next == context_) return;
  g_signal_handlers_disconnect_by_data(context_, this);
  webkit_web_context_set_automation_allowed(context_, FALSE);
  context_ = next;
  webkit_web_context_set_automation_allowed(context_, TRUE);
  g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
}
