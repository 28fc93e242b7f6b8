#include "host/gtk/web_context.h"

#include <atomic>
#include <exception>
#include <string_view>

#include "app/app_info.h"
#include "base/log.h"
#include "host/asset_response.h"
#include "host/ui_thread.h"

namespace fs = std::filesystem;

enum class SchemeKind { Page, Asset, Custom };

struct WebContext::Scheme {
  SchemeKind kind;
  std::string name;
  std::span<const EmbeddedFile> pages;
  std::string policy;
  std::shared_ptr<AssetScope> asset_scope;
  SchemeHandler handler;
  std::function<void(std::function<void()>)> run_blocking;
};

namespace {

using Scheme = WebContext::Scheme;

void finish_response(WebKitURISchemeRequest* request, SchemeResponse response) {
  auto* holder = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : response.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_error(WebKitURISchemeRequest* request, gint code, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// One request handed to a worker. It is finished exactly once on the UI thread; a handle dropped
// unfinished (its job threw or was never run) finishes the request with an error.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (request_) fail("Anfrage nicht beantwortet");
  }
  void respond(SchemeResponse response) {
    auto* request = std::exchange(request_, nullptr);
    if (!request) return;
    run_on_ui([request, response = std::move(response)]() mutable {
      finish_response(request, std::move(response));
      g_object_unref(request);
    });
  }
  void fail(std::string text) {
    auto* request = std::exchange(request_, nullptr);
    if (!request) return;
    run_on_ui([request, text = std::move(text)] {
      finish_error(request, G_IO_ERROR_FAILED, text);
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* request_;
};

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  if (!h) return out;
  if (const char* range = soup_message_headers_get_one(h, "Range")) out["Range"] = range;
  return out;
}

void serve_page(const Scheme& scheme, WebKitURISchemeRequest* request, const char* path) {
  auto page = serve_page(scheme.pages, path);
  if (!page) return finish_error(request, G_IO_ERROR_NOT_FOUND, "Seite nicht gefunden");
  // Module scripts and preloads are fetched in CORS mode, even from the page's own origin.
  SchemeResponse response{
      200, page->mime, std::move(page->bytes), {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}}};
  if (page->html) response.headers["Content-Security-Policy"] = scheme.policy;
  finish_response(request, std::move(response));
}

void serve_on_worker(const Scheme& scheme, WebKitURISchemeRequest* request, std::function<SchemeResponse()> work) {
  auto pending = std::make_shared<PendingRequest>(request);
  scheme.run_blocking([pending, work = std::move(work)] {
    SchemeResponse response;
    try {
      response = work();
    } catch (const std::exception& e) {
      response = SchemeResponse{500, "text/plain", e.what(), {}};
    } catch (...) {
      response = SchemeResponse{500, "text/plain", "Unbekannter Fehler", {}};
    }
    // The page fetches our schemes across origins; a failure must reach it as such too.
    response.headers.try_emplace("Access-Control-Allow-Origin", std::string(kPageOrigin));
    // The type also as a header, so pages reading the response's headers see it.
    response.headers.try_emplace("Content-Type", response.mime);
    pending->respond(std::move(response));
  });
}

void serve(const Scheme& scheme, WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path) return finish_error(request, G_IO_ERROR_INVALID_ARGUMENT, "Adresse ohne Pfad");
  switch (scheme.kind) {
    case SchemeKind::Page:
      return serve_page(scheme, request, path);
    case SchemeKind::Asset: {
      std::optional<std::string> range;
      auto headers = request_headers(request);
      if (auto it = headers.find("Range"); it != headers.end()) range = it->second;
      return serve_on_worker(scheme, request, [scope = scheme.asset_scope, url_path = std::string(path), range] {
        return asset_response(*scope, url_path, range);
      });
    }
    case SchemeKind::Custom: {
      if (!scheme.handler) return finish_error(request, G_IO_ERROR_NOT_SUPPORTED, "Unbekanntes Schema " + scheme.name);
      const char* uri = webkit_uri_scheme_request_get_uri(request);
      SchemeRequest req{uri ? uri : "", path, request_headers(request)};
      return serve_on_worker(scheme, request,
                             [handler = scheme.handler, req = std::move(req)] { return handler(req); });
    }
  }
  finish_error(request, G_IO_ERROR_NOT_SUPPORTED, "Unbekanntes Schema " + scheme.name);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  // WebKit calls in from C: nothing may unwind into it. `serve` finishes or hands off the
  // request as its last step, so a throw means the request is still open.
  try {
    if (!data) return finish_error(request, G_IO_ERROR_NOT_SUPPORTED, "Unbekanntes Schema");
    serve(*static_cast<const Scheme*>(data), request);
  } catch (const std::exception& e) {
    log_error(std::string("Anfrage an ein Schema fehlgeschlagen: ") + e.what());
    finish_error(request, G_IO_ERROR_FAILED, e.what());
  } catch (...) {
    log_error("Anfrage an ein Schema fehlgeschlagen");
    finish_error(request, G_IO_ERROR_FAILED, "Unbekannter Fehler");
  }
}

constexpr std::string_view kRefusedPrefix = "Attempted to add disallowed path to sandbox";
constexpr std::string_view kMissingText = "must be created before adding it to the sandbox";

void on_sandbox_log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  const std::string_view text = message ? message : "";
  if (text.starts_with(kRefusedPrefix) || text.find(kMissingText) != std::string_view::npos) {
    static_cast<std::atomic<bool>*>(data)->store(true);
    return;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

struct SandboxFolders {
  std::vector<fs::path> readable, refused;
};

// WebKit refuses some folders (the root, anything below /proc, /sys and /dev, the home folder,
// /home) with a log line of its own and goes on without them. The line is caught here, the one
// place that tells which folders the sandbox took, so the caller knows what it really reads.
SandboxFolders add_sandbox_folders(WebKitWebContext* context, const std::vector<fs::path>& folders) {
  SandboxFolders out;
  std::atomic<bool> refused = false;
  const guint handler =
      g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), on_sandbox_log, &refused);
  for (const auto& folder : folders) {
    refused.store(false);
    webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
    (refused.load() ? out.refused : out.readable).push_back(folder);
  }
  g_log_remove_handler(nullptr, handler);
  return out;
}

}  // namespace

AppResult<std::unique_ptr<WebContext>> WebContext::create(WebContextOptions options) {
  return build(std::move(options), nullptr);
}

AppResult<std::unique_ptr<WebContext>> WebContext::with_sandbox_folders(std::vector<fs::path> read_only) const {
  WebContextOptions options = options_;
  options.sandbox.read_only = std::move(read_only);
  options.automation = false;
  return build(std::move(options), webkit_web_context_get_website_data_manager(context_));
}

AppResult<std::unique_ptr<WebContext>> WebContext::build(WebContextOptions options, WebKitWebsiteDataManager* shared) {
  std::unique_ptr<WebContext> web(new WebContext(std::move(options)));
  const WebContextOptions& o = web->options_;
  if (shared) {
    // One network process and one storage for every context: the pages' stored choices stay.
    web->context_ = webkit_web_context_new_with_website_data_manager(shared);
  } else if (o.data_dir) {
    const fs::path base = *o.data_dir / "webview";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
    web->context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    web->context_ = webkit_web_context_new_ephemeral();
  }
  if (!web->context_) return message_error("Web-Kontext nicht erstellt");
  // Before any view exists: WebKit takes neither later.
  if (o.sandbox.enabled) {
    webkit_web_context_set_sandbox_enabled(web->context_, TRUE);
    auto added = add_sandbox_folders(web->context_, o.sandbox.read_only);
    web->readable_ = std::move(added.readable);
    web->refused_ = std::move(added.refused);
  }
  // Every text is German: date fields and Intl follow the view's language, not the process locale.
  // (The date fields' calendar is drawn by GTK in this process: see german_dates.h.)
  const gchar* languages[] = {"de-DE", "de", nullptr};
  webkit_web_context_set_preferred_languages(web->context_, languages);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web->context_);
  auto add = [&](std::unique_ptr<Scheme> scheme, bool local) {
    const char* name = scheme->name.c_str();
    webkit_security_manager_register_uri_scheme_as_secure(security, name);
    if (local) webkit_security_manager_register_uri_scheme_as_local(security, name);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name);
    // The context owns the registration data: requests may come as long as a view holds it.
    webkit_web_context_register_uri_scheme(web->context_, name, on_scheme_request, scheme.release(),
                                           [](gpointer p) { delete static_cast<Scheme*>(p); });
  };
  add(std::make_unique<Scheme>(
          Scheme{SchemeKind::Page, std::string(kPageScheme), o.pages,
                 o.content_security_policy.empty() ? std::string(kContentSecurityPolicy) : o.content_security_policy,
                 nullptr, nullptr, nullptr}),
      true);
  add(std::make_unique<Scheme>(Scheme{SchemeKind::Asset, "asset", {}, {}, o.asset_scope, nullptr, o.run_blocking}),
      false);
  for (const auto& [name, handler] : o.schemes)
    add(std::make_unique<Scheme>(Scheme{SchemeKind::Custom, name, {}, {}, nullptr, handler, o.run_blocking}), false);
  if (o.automation) webkit_web_context_set_automation_allowed(web->context_, TRUE);
  return web;
}

WebContext::~WebContext() {
  if (context_) g_object_unref(context_);
}
