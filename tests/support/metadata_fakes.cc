/*
 * Gives the metadata pass a network built from lambdas that capture this TestMetadataNetwork, so
 * the object must outlive every use of what network() returns. Its destructor joins the pass
 * threads. Each agent is the real curl agent, set up to trust the fake server's CA and wrapped so
 * that on_request runs before every request.
 */
#include "support/metadata_fakes.h"

#include "db/meta.h"
#include "db/meta_keys.h"

namespace {

// Calls a hook before every request of the wrapped agent.
class HookedAgent final : public HttpAgent {
 public:
  HookedAgent(std::unique_ptr<HttpAgent> inner, std::function<void()> hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}
  HttpResult get(const std::string& url, std::size_t max_body) override {
    if (hook_) hook_();
    return inner_->get(url, max_body);
  }

 private:
  std::unique_ptr<HttpAgent> inner_;
  std::function<void()> hook_;
};

}  // namespace

HttpAgentOptions test_agent_options(const FakeWebServer& server, const ClosingFlag* cancel) {
  HttpAgentOptions options;
  // Generous: on a loaded machine a slow answer must not turn into a failed test.
  options.connect_timeout = std::chrono::seconds(10);
  options.total_timeout = std::chrono::seconds(20);
  options.user_agent = kStoreUserAgent;
  options.ca_bundle = server.ca_file();
  options.cancel = cancel;
  return options;
}

TestMetadataNetwork::TestMetadataNetwork(const FakeWebServer& server) : server_(server) {}

TestMetadataNetwork::~TestMetadataNetwork() { join(); }

MetadataNetwork TestMetadataNetwork::network() {
  MetadataNetwork n;
  n.make_agent = [this](const ClosingFlag& cancel) -> std::unique_ptr<HttpAgent> {
    // The cancel flag is the one handed to make_agent, so a closing pass cancels the transfers of
    // its own agent.
    return std::make_unique<HookedAgent>(make_curl_agent(test_agent_options(server_, &cancel)), [this] {
      if (on_request) on_request();
    });
  };
  n.pause = [this](std::chrono::milliseconds d, const ClosingFlag& closing) {
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(d);
    }
    if (real_pauses) MetadataNetwork::real().pause(d, closing);
  };
  // The thread name is ignored. The body starts at once on a new std::thread, and spawning always
  // reports success.
  n.spawn = [this](std::string, std::function<void()> body) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(body));
    return true;
  };
  return n;
}

std::vector<std::chrono::milliseconds> TestMetadataNetwork::pauses() const {
  std::lock_guard lock(mutex_);
  return pauses_;
}

void TestMetadataNetwork::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Swaps the list out under the lock and joins outside it. Pass threads lock the same mutex in
    // pause and spawn, so joining while holding it would deadlock.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

void point_metadata_hosts_at(Database& db, const FakeWebServer& server) {
  (void)meta_set(db, meta_key::kMetadataStoreUrl, server.base());
  (void)meta_set(db, meta_key::kMetadataCdnUrl, server.base() + "/cdn");
}
