// A stand-in Discord client for the end-to-end tests: serves the IPC socket given as the first
// argument like Discord does and appends every frame it receives, as one JSON line
// {"opcode":n,"body":"..."}, to the file given as the second. Runs until SIGTERM or SIGINT.
// Copied to a file named "Discord", its process counts as a running Discord.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/fake_discord_server.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOCKET FRAMES_LOG\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::mutex log_mutex;
  std::ofstream log(argv[2], std::ios::app);
  FakeDiscordServer server(argv[1]);
  server.respond_with([&](const ServerFrame& frame) {
    {
      std::lock_guard lock(log_mutex);
      log << nlohmann::json{{"opcode", frame.opcode}, {"body", frame.body}}.dump() << std::endl;
    }
    return FakeDiscordServer::default_reply(frame);
  });
  server.start();
  std::printf("listening\n");
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  server.stop();
  return 0;
}
