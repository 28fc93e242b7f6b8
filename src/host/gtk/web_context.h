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

  // A context like this one (schemes, rules, languages, the same website data and network process)
  // whose sandbox reads `read_only`: WebKit fixes a context's sandbox once its first web process
  // runs, so a folder opened later needs a new one. WebDriver stays with this context.
  AppResult<std::unique_ptr<WebContext>> with_sandbox_folders(std::vector<std::filesystem::path> read_only) const;

  WebKitWebContext* get() const { return context_; }
  // The sandbox folders WebKit took, and those the sandbox refused (the root, /proc, /sys, /dev,
  // the home folder, /home …): the pages' media player reads only the first. Both empty without
  // the sandbox.
  const std::vector<std::filesystem::path>& sandbox_readable() const { return readable_; }
  const std::vector<std::filesystem::path>& sandbox_refused() const { return refused_; }
  bool sandboxed() const { return options_.sandbox.enabled; }

  struct Scheme;

 private:
  explicit WebContext(WebContextOptions options) : options_(std::move(options)) {}
  static AppResult<std::unique_ptr<WebContext>> build(WebContextOptions options, WebKitWebsiteDataManager* shared);
  WebContextOptions options_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::filesystem::path> readable_;
  std::vector<std::filesystem::path> refused_;
};
