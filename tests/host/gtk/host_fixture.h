/*
 * HostTest assembles HostOptions from its own fields (pages, desktop, schemes, data folder,
 * sandbox), so a test sets those fields before it calls start(). Every command the page posts
 * reaches the dispatch callback, which records its name under mutex_ and then hands it to
 * on_command; by default that fails it with a "not found" message. open() and js() start work in
 * the page and then pump the default GLib main context, so their results only arrive while
 * pump_until runs. TestPages keeps the compressed bytes alive that the EmbeddedFile entries given
 * to the host point into.
 */
#pragma once
// A real GtkHost on the test's display with two small pages, a recording desktop opener and
// recording callbacks; helpers to run script in a page and to pump the main loop.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/gtk/gtk_host.h"

namespace host_test {

using namespace std::chrono_literals;

// Iterates the default main context until `done` or the timeout; false on timeout.
template <class Pred>
bool pump_until(Pred done, std::chrono::milliseconds timeout = 30s) {
  // The deadline is fixed once on the steady clock, so changes to the wall clock do not stretch or
  // cut the wait.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The predicate is checked before the deadline on each round, so a condition met during the
    // last drain still returns true.
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline void pump_for(std::chrono::milliseconds span) {
  // The predicate is never true, so this always runs the whole span.
  pump_until([] { return false; }, span);
}

class RecordingDesktop final : public Desktop {
 public:
  AppResult<void> open_url(const std::string& url) override {
    // opened() returns a copy under the same lock, so a pump_until predicate can poll it without
    // holding mutex_.
    MutexLock lock(mutex_);
    opened_.push_back(url);
    return {};
  }
  std::vector<std::string> opened() const {
    MutexLock lock(mutex_);
    return opened_;
  }
  // Every other desktop request fails with an error result, so a test never triggers a real file
  // action or dialog.
  AppResult<void> open_path(const std::filesystem::path&) override { return io_error("nicht im Test"); }
  AppResult<void> reveal_file(const std::filesystem::path&) override { return io_error("nicht im Test"); }
  AppResult<void> trash_file(const std::filesystem::path&) override { return io_error("nicht im Test"); }
  AppResult<std::optional<std::filesystem::path>> pick_save_file(const std::string&, const std::string&,
                                                                 const std::vector<FileFilter>&) override {
    return io_error("nicht im Test");
  }
  AppResult<std::optional<std::filesystem::path>> pick_folder(const std::string&) override {
    return io_error("nicht im Test");
  }

 private:
  // Mutable so that the const opened() can lock it.
  mutable Mutex mutex_;
  std::vector<std::string> opened_ GUARDED_BY(mutex_);
};

// The pages of the test: Brotli-compressed as the build's page table holds them.
class TestPages {
 public:
  TestPages() {
    add("/index.html", "<!doctype html><html><body><p>Testseite</p></body></html>");
    add("/other.html", "<!doctype html><html><body><p>Andere Seite</p></body></html>");
    // The pointers are taken only after every add() has run, and they point into the strings held
    // by stored_.
    for (const auto& [path, data] : stored_)
      files_.push_back({path, reinterpret_cast<const unsigned char*>(data.data()), data.size()});
  }
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  void add(std::string path, const std::string& text) {
    // The buffer has the worst-case size, so compression cannot run out of room; `size` goes in as
    // the capacity and comes back as the compressed length, which resize then trims to.
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    stored_.emplace_back(std::move(path), std::move(out));
  }
  // A deque never relocates existing elements on emplace_back, so the bytes of each string, even
  // short ones held inline, stay where files_ points.
  std::deque<std::pair<std::string, std::string>> stored_;
  std::vector<EmbeddedFile> files_;
};

// Shared between start_js's callback and the caller; the callback sets done only after json or
// error is filled in, so a predicate on done sees a complete result.
struct JsResult {
  bool done = false;
  std::string json;   // the value as JSON
  std::string error;  // the call failed (the view went away)
};

// Runs an async function body in the page; the result arrives while the loop is pumped.
inline std::shared_ptr<JsResult> start_js(WebKitWebView* view, const std::string& body) {
  // The callback receives its own heap-held shared_ptr, which it deletes through the unique_ptr,
  // so the result lives until both the caller and the callback are done with it.
  auto result = std::make_shared<JsResult>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<JsResult>> holder(static_cast<std::shared_ptr<JsResult>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), res, &error);
        if (value) {
          // A null JSON text is stored as "undefined"; `return 1;` gives "1", and `return 'x';`
          // gives "\"x\"".
          char* text = jsc_value_to_json(value, 0);
          (*holder)->json = text ? text : "undefined";
          g_free(text);
          g_object_unref(value);
        } else {
          (*holder)->error = error ? error->message : "?";
          g_clear_error(&error);
        }
        (*holder)->done = true;
      },
      new std::shared_ptr<JsResult>(result));
  // Returns at once; the result is filled in only while the main loop is iterated.
  return result;
}

// Posts a message on the real channel; the value is {ok: <reply text>} or {error: <message>}.
inline std::string post_script(const std::string& message_js) {
  // Both outcomes of postMessage are turned into objects, so the JSON is always an object: with
  // the default on_command, {cmd: 'x'} gives {"error":"Command x not found"}.
  return "const m = " + message_js +
         ";\n"
         "return await window.webkit.messageHandlers.ipc.postMessage(m)"
         ".then((v) => ({ok: v}), (e) => ({error: e.message}));";
}

class HostTest : public ::testing::Test {
 protected:
  // gtk_init_check fails without a display, and the assertion then fails the whole suite.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // Builds the host; tests may set `schemes_` and `on_command` first.
  void start() {
    // The fields are read only here, so a test must set them before start().
    HostOptions options;
    options.pages = pages_.files();
    options.desktop = desktop_;
    options.schemes = schemes_;
    options.data_dir = data_dir_;
    options.sandbox = sandbox_;
    // Replaces any earlier host, so a test may reset host_ and call start() again.
    host_ = std::make_unique<GtkHost>(std::move(options));
    HostCallbacks callbacks;
    callbacks.dispatch = [this](PageCommand&& command) {
      {
        // The lock is released before on_command runs, so a handler may lock mutex_ itself.
        MutexLock lock(mutex_);
        commands_.push_back(command.name);
      }
      on_command(std::move(command));
    };
    callbacks.close_requested = [](std::string_view) { return false; };
    callbacks.window_destroyed = [this](std::string_view label) {
      MutexLock lock(mutex_);
      destroyed_.emplace_back(label);
    };
    host_->set_callbacks(std::move(callbacks));
    // An ASSERT in this helper only returns from start(); the calling test goes on.
    ASSERT_TRUE(host_->build().has_value());
  }

  // destroyed_, commands_ and mutex_ are declared after host_ and would be destroyed before it;
  // resetting here lets the host's window_destroyed callbacks still reach them.
  void TearDown() override { host_.reset(); }

  // A window showing `page`, once it has loaded.
  WebKitWebView* open(const std::string& label, const std::string& page = "index.html") {
    // The title is the label; the wait ends when the view shows exactly this URI and has stopped
    // loading.
    WebKitWebView* view = host_->create_window({label, page, label});
    const std::string uri = "orrelin://localhost/" + page;
    EXPECT_TRUE(pump_until([&] {
      const char* current = webkit_web_view_get_uri(view);
      return current && uri == current && !webkit_web_view_is_loading(view);
    })) << "page "
        << page << " did not load";
    return view;
  }

  std::string js(WebKitWebView* view, const std::string& body) {
    auto result = start_js(view, body);
    // On timeout, done stays false and error is empty, so the empty json is returned.
    EXPECT_TRUE(pump_until([&] { return result->done; })) << body;
    return result->error.empty() ? result->json : "error: " + result->error;
  }

  std::vector<std::string> commands() {
    MutexLock lock(mutex_);
    return commands_;
  }
  std::vector<std::string> destroyed() {
    MutexLock lock(mutex_);
    return destroyed_;
  }

  // Declared before host_, so it outlives the host that reads its span.
  TestPages pages_;
  std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  std::optional<std::filesystem::path> data_dir_;
  WebSandbox sandbox_;
  // Read on every dispatch, so replacing it even after start() affects later commands.
  std::function<void(PageCommand&&)> on_command = [](PageCommand&& c) {
    c.reply->fail("Command " + c.name + " not found");
  };
  std::unique_ptr<GtkHost> host_;
  Mutex mutex_;
  std::vector<std::string> commands_ GUARDED_BY(mutex_);
  std::vector<std::string> destroyed_ GUARDED_BY(mutex_);
};

}  // namespace host_test
