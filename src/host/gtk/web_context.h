#pragma once
// The web context every view shares: the page scheme serving the built-in pages, the `asset`
// scheme (files of the asset scope, by range) and the program's further schemes, with web storage
// below the data folder. Every request is finished exactly once, with an error when it cannot be
// served (no path, unknown scheme, a failing handler).
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "base/asset_scope.h"
#include "host/gtk/web_sandbox.h"
#include "host/page_files.h"
#include "host/url_scheme.h"

struct WebContextOptions {
  std::optional<std::filesystem::path> data_dir;  // web storage lives below it; else ephemeral
  bool automation = false;                        // allow WebDriver
  std::span<const EmbeddedFile> pages;
  std::shared_ptr<AssetScope> asset_scope;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  // Sent with every HTML page of the page scheme.
  std::string content_security_policy;
  // Runs file work off the UI thread (the blocking pool).
  std::function<void(std::function<void()>)> run_blocking;
  // The web processes' sandbox; off unless asked.
  WebSandbox sandbox;
};

class WebContext {
 public:
  // Builds the context and registers the schemes; on the UI thread, before any view exists.
  static AppResult<std::unique_ptr<WebContext>> create(WebContextOptions options);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_; }

  struct Scheme;

 private:
  explicit WebContext(WebContextOptions options) : options_(std::move(options)) {}
  WebContextOptions options_;
  WebKitWebContext* context_ = nullptr;
};
