// How soon the Discord presence is back after Discord returns on the socket path that a killed
// Discord left behind: from the new Discord's bind (which first removes the stale file) to the
// first SET_ACTIVITY on the new connection. The presence thread runs as in the program (the real
// socket wait, the real IPC) on a database of 100,000 sessions with a game running.
//
// busy:0  Discord comes back after the thread has reported the lost connection.
// busy:1  Discord is killed and back while the thread is held up (it waits for the tracking
//         status, as a loaded machine delays it), so the socket is replaced before the thread
//         has even noticed that the connection ended.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "discord/presence_thread.h"
#include "support/fake_discord_server.h"
#include "support/state_on_file.h"

namespace {

constexpr const char* kId = "1234567890123456789";
using Steady = std::chrono::steady_clock;

template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit) {
  const auto end = Steady::now() + limit;
  while (!condition() && Steady::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

size_t activities_sent(const FakeDiscordServer& server) {
  size_t n = 0;
  for (const ServerFrame& f : server.frames())
    n += f.opcode == 1 && f.payload.is_object() && f.payload["args"]["activity"].is_object();
  return n;
}

const HistoryFile& history() {
  static const HistoryFile file(100'000, SystemClock::instance().now_unix());
  return file;
}

void BM_DiscordBackOnTheLeftSocketPath(benchmark::State& bench) {
  const bool busy = bench.range(0) != 0;
  const Clock& clock = SystemClock::instance();
  auto state = open_state_on(history(), clock, true);
  state->online_metadata = false;  // no cover requests
  {
    WriterLock lock(state->tracking_status_mutex);
    ActiveGame game;
    game.name = "Game 1";
    game.platform = "steam";
    game.app_id = 1001;
    game.started_at = clock.now_unix() - 600;
    state->tracking_status.active_games = {game};
  }
  const std::filesystem::path runtime = history().dir / (busy ? "run-busy" : "run-idle");
  FakeDiscordServer server(runtime / "discord-ipc-0");
  server.start();

  ThreadPerJobApp app;
  DiscordPresenceConfig config;
  config.stats = true;
  auto presence = std::make_shared<DiscordPresence>(kId, true, config);
  presence->reset_status(initial_discord_status(true, true, config));
  PresenceEnvironment env;
  env.clock = &clock;
  env.discord_running = [] { return true; };
  env.ipc.folders = {runtime};
  env.wait = socket_watching_wait(env.ipc.folders);
  std::thread thread([&] { run_discord_presence(app, *presence, *state, kId, env); });

  if (!wait_until([&] { return activities_sent(server) > 0; }, std::chrono::seconds(10)))
    bench.SkipWithError("no first presence");
  for (auto _ : bench) {
    if (bench.error_occurred()) break;
    const size_t before = activities_sent(server);
    Steady::time_point bound;
    if (busy) {
      WriterLock hold(state->tracking_status_mutex);
      server.crash();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      bound = Steady::now();
      server.start();
    } else {
      server.crash();
      if (!wait_until([&] { return presence->status_copy().state != discord_state::kConnected; },
                      std::chrono::seconds(10))) {
        bench.SkipWithError("the lost connection was not reported");
        break;
      }
      bound = Steady::now();
      server.start();
    }
    if (!wait_until([&] { return activities_sent(server) > before; }, std::chrono::seconds(40))) {
      bench.SkipWithError("the presence did not come back");
      break;
    }
    bench.SetIterationTime(std::chrono::duration<double>(Steady::now() - bound).count());
  }
  presence->stop = true;
  wake_discord_presence(*presence);
  thread.join();
}

BENCHMARK(BM_DiscordBackOnTheLeftSocketPath)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
