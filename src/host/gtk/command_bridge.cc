#include "host/gtk/command_bridge.h"

#include <atomic>
#include <exception>
#include <memory>

#include "base/log.h"
#include "host/navigation_policy.h"
#include "host/page_message.h"
#include "host/ui_thread.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The one answer of one message, shared by whoever holds the request. Answers on the UI thread;
// the last holder answers with an error when nobody did, so the page never waits on silence.
// References are taken and dropped on the UI thread only; the final drop is queued after every
// answer, because queued functions run in the order they were queued.
class PendingAnswer {
 public:
  PendingAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    fail("Command " + command_ + " gave no answer");
    run_on_ui([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  void set_command(std::string name) { command_ = std::move(name); }

  void ok(const ordered_json& value) {
    if (answered_.exchange(true)) return;
    run_on_ui([reply = reply_, context = context_, text = reply_json_text(value)] {
      JSCValue* v = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
    });
  }
  void fail(const std::string& text) {
    if (answered_.exchange(true)) return;
    run_on_ui([reply = reply_, text = page_error_text(text)] {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

class PageReply final : public CommandReply {
 public:
  explicit PageReply(std::shared_ptr<PendingAnswer> answer) : answer_(std::move(answer)) {}
  void ok(ordered_json value) override { answer_->ok(value); }
  void fail(std::string text) override { answer_->fail(text); }

 private:
  std::shared_ptr<PendingAnswer> answer_;
};

// JSON text of a member that is there; its reason when the engine cannot write it as JSON.
struct MemberJson {
  bool present = false;
  std::optional<std::string> text;
  std::optional<std::string> error;
};

MemberJson member_json(JSCValue* object, const char* name, bool strings_only = false) {
  MemberJson out;
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (!value) return out;
  if (jsc_value_is_undefined(value) || jsc_value_is_null(value) || (strings_only && !jsc_value_is_string(value))) {
    g_object_unref(value);
    return out;
  }
  out.present = true;
  JSCContext* context = jsc_value_get_context(value);
  char* text = jsc_value_to_json(value, 0);
  if (text) {
    out.text = text;
    g_free(text);
  } else if (JSCException* exception = jsc_context_get_exception(context)) {
    out.error = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
  } else {
    out.error = "kein JSON-Wert";
  }
  g_object_unref(value);
  return out;
}

PageMessageParts message_parts(JSCValue* message) {
  PageMessageParts parts;
  if (!jsc_value_is_object(message)) return parts;
  // The name goes through JSON as well: the engine's plain string conversion ends at NUL and
  // at a lone surrogate, which would turn "get_games\0" into a known name.
  parts.cmd = member_json(message, "cmd", true).text;
  MemberJson args = member_json(message, "args");
  parts.args = args.text;
  parts.args_error = args.error;
  MemberJson bytes = member_json(message, "bytes");
  if (bytes.present) parts.bytes = bytes.text ? *bytes.text : "null";
  return parts;
}

}  // namespace

void handle_page_message(const char* page_uri, const std::string& window_label, JSCValue* message,
                         WebKitScriptMessageReply* reply, const std::function<void(PageCommand&&)>& dispatch,
                         const WindowActionFn& window_action) {
  auto answer = std::make_shared<PendingAnswer>(reply, jsc_value_get_context(message));
  try {
    // Only our own pages may command the program.
    if (!page_uri || !is_own_page_uri(page_uri))
      return answer->fail("Befehle werden nur von den Seiten des Programms angenommen");
    auto read = read_page_message(message_parts(message));
    if (!read) return answer->fail(read.error().text);
    answer->set_command(read->name);
    if (read->name == "__window") {
      const json* args = std::get_if<json>(&read->payload);
      auto result = window_action(window_label, args ? *args : json::object());
      if (result) return answer->ok(*result);
      return answer->fail(result.error().display());
    }
    if (!dispatch) return answer->fail("Command " + read->name + " not found");
    dispatch(PageCommand{std::move(read->name), std::move(read->payload), window_label,
                         std::make_unique<PageReply>(answer), std::move(read->repeated_keys)});
  } catch (const std::exception& e) {
    log_error(std::string("Befehl aus der Seite fehlgeschlagen: ") + e.what());
    answer->fail(e.what());
  } catch (...) {
    log_error("Befehl aus der Seite fehlgeschlagen");
    answer->fail("Unbekannter Fehler");
  }
}
