#pragma once
// The metadata pass's outside world for tests: the real libcurl agent trusting the test CA (so
// TLS is verified as in the program), pauses that are recorded instead of waited, and pass
// threads the test can wait for.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/closing_flag.h"
#include "metadata/metadata_refresh.h"
#include "support/fake_web_server.h"

HttpAgentOptions test_agent_options(const FakeWebServer& server, const ClosingFlag* cancel = nullptr);

class TestMetadataNetwork {
 public:
  explicit TestMetadataNetwork(const FakeWebServer& server);
  ~TestMetadataNetwork();

  // What the pass gets; pauses are recorded and, with `real_pauses`, also waited.
  MetadataNetwork network();
  bool real_pauses = false;
  std::vector<std::chrono::milliseconds> pauses() const;
  // Called at each request the pass makes, on the pass's thread.
  std::function<void()> on_request;
  // Waits for the pass threads started so far.
  void join();

 private:
  const FakeWebServer& server_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::vector<std::thread> threads_;
};

// Sets the store and CDN settings of `db` to the server.
void point_metadata_hosts_at(Database& db, const FakeWebServer& server);
