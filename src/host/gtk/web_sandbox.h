#pragma once
// WebKit's bubblewrap sandbox for the web processes (the pages and their media players): on where
// bubblewrap can run, with only the given folders readable beyond the system's own files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct WebSandbox {
  bool enabled = false;
  // Read-only inside the sandbox (clip videos and thumbnails). WebKit takes them only before its
  // first web process starts; a folder missing when a web process starts stays hidden from it.
  std::vector<std::filesystem::path> read_only;
};

// WebKit starts its web processes through these two programs (paths built into WebKit).
inline constexpr const char* kBwrapProgram = "/usr/bin/bwrap";
inline constexpr const char* kDBusProxyProgram = "/usr/bin/xdg-dbus-proxy";

// Nothing when the sandbox can run here: WebKit's switch to turn it off is not set, the D-Bus
// proxy is there and bwrap builds what WebKit asks of it (new process, network and host-name
// namespaces, its own /proc and /dev). Else why not, in German for the log: some containers and systems without
// unprivileged user namespaces refuse it, and a web process that cannot start would leave the windows empty. Starts
// bwrap once, so it belongs on a worker.
std::optional<std::string> web_sandbox_unavailable(const std::filesystem::path& bwrap = kBwrapProgram,
                                                   const std::filesystem::path& dbus_proxy = kDBusProxyProgram);

// The folders to expose, in order and without repeats: each absolute one that exists (WebKit binds
// only what is there when a web process starts), lexically normal, plus
// its real path when a link leads elsewhere (pages may name a file either way). Which of them the
// sandbox refuses is the web context's to say (see WebContext::sandbox_refused).
std::vector<std::filesystem::path> sandbox_read_folders(const std::vector<std::filesystem::path>& folders);

// Whether each of `wanted` is one of `readable` or lies below one of them.
bool folders_inside(const std::vector<std::filesystem::path>& readable,
                    const std::vector<std::filesystem::path>& wanted);
