#pragma once
// An updater on a fake application, pointed at a loopback HTTPS server with a test authority
// and a minisign key pair made for the test; the installer goes into a private folder below the
// test's own temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/fake_app.h"
#include "support/update_fixtures.h"
#include "update/updater.h"

class UpdaterFixture : public ::testing::Test {
 public:
  TempDir dir;
  LoopbackHttps server;
  MinisignKeys keys = make_minisign_keys(dir, "release");
  FakeApp app;
  std::filesystem::path tmp = dir / "tmp";
  std::filesystem::path record = dir / "installer-argv.txt";
  std::vector<std::string> program_args = {"--autostart", "zwei Wörter"};

  UpdaterConfig config() {
    UpdaterConfig c;
    c.endpoints = {server.url("/updates/latest.json")};
    c.public_key = keys.public_base64;
    c.target_keys = {"linux-x86_64-installer", "linux-x86_64"};
    c.current_version = "0.1.0";
    c.ca_file = test_tls().ca_file.string();
    c.installer_bases = {tmp};
    c.program_args = program_args;
    return c;
  }
  std::shared_ptr<Updater> updater_ = nullptr;
  Updater& updater() {
    if (!updater_) {
      app.states().manage(std::make_shared<Updater>(config()));
      updater_ = app.states().get<Updater>();
    }
    return *updater_;
  }

  static std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                              const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json m = {{"version", version},
                        {"platforms", {{"linux-x86_64-installer", {{"url", url}, {"signature", signature}}}}}};
    if (extra.is_object()) m.update(extra);
    return m.dump();
  }
  void serve_manifest(const std::string& json) {
    server.serve("/updates/latest.json", json, false, "application/json");
  }

  // The recording script as the installer of `version`, signed, served and announced. Returns
  // the installer's bytes.
  std::string publish(const std::string& version, const nlohmann::json& extra = nlohmann::json::object(),
                      bool chunked = false) {
    const std::string script = recording_script(record) + "# " + std::string(20'000, 'x') + "\n";
    return publish_bytes(version, script, extra, chunked);
  }
  std::string publish_bytes(const std::string& version, const std::string& bytes,
                            const nlohmann::json& extra = nlohmann::json::object(), bool chunked = false) {
    const auto file = dir / ("setup-" + version);
    write_file(file, bytes);
    const std::string path = "/releases/" + version + "/setup";
    server.serve(path, bytes, chunked);
    serve_manifest(manifest(version, server.url(path), minisign_sign(keys, file), extra));
    return bytes;
  }

  std::vector<nlohmann::ordered_json> events(const std::string& name) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& [event, payload] : app.events())
      if (event == name) out.push_back(payload);
    return out;
  }
  size_t event_count() const { return app.events().size(); }

  // Waits for the recording installer to have run; its argv, or empty after 10 s.
  std::vector<std::string> installer_argv() {
    for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(record)) return {};
    std::vector<std::string> lines;
    std::istringstream in(read_file(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Entries below the installer base folder.
  std::vector<std::filesystem::path> tmp_entries() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tmp, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      out.push_back(it->path());
    return out;
  }
};
