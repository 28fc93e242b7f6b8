#include "setup/setup_commands.h"

#include "commands/args.h"
#include "setup/install_worker.h"

namespace {

using nlohmann::ordered_json;

void reply_error(CommandRequest& request, const AppError& error) { request.reply->fail(error.display()); }

}  // namespace

bool invoke_setup_command(CommandRequest& request, const SetupServices& services) {
  const std::string& name = request.name;
  if (name == "setup_info") {
    // With `dir`: about the folder the page shows after "Ändern".
    auto dir = read_opt_text(request, "dir");
    if (!dir) return reply_error(request, dir.error()), true;
    // /proc, the record and the file system are read on a worker, not on the window's thread.
    std::shared_ptr<CommandReply> reply(std::move(request.reply));
    services.run_blocking([reply, env = services.env, dir = *dir] { reply->ok(setup_info(env, dir)); });
  } else if (name == "disk_space") {
    auto dir = read_text(request, "dir");
    if (!dir) return reply_error(request, dir.error()), true;
    std::shared_ptr<CommandReply> reply(std::move(request.reply));
    services.run_blocking([reply, dir = *dir] {
      const auto free = free_disk_space(dir);
      reply->ok(free ? ordered_json(*free) : ordered_json(nullptr));
    });
  } else if (name == "pick_folder") {
    auto current = read_text(request, "current");
    if (!current) return reply_error(request, current.error()), true;
    const auto start = pick_start_folder(*current, services.env);
    std::shared_ptr<CommandReply> reply(std::move(request.reply));
    auto pick = services.pick_folder;
    services.run_blocking([reply, pick, start] {
      std::optional<std::filesystem::path> chosen;
      try {
        if (pick) chosen = pick(start);
      } catch (const std::exception&) {
        chosen.reset();  // a dialog that failed counts as cancelled
      }
      if (!chosen || chosen->empty()) return reply->ok(nullptr);
      reply->ok(install_folder_for_choice(*chosen));
    });
  } else if (name == "install") {
    auto dir = read_text(request, "dir");
    if (!dir) return reply_error(request, dir.error()), true;
    auto desktop = read_bool(request, "desktopShortcut");
    if (!desktop) return reply_error(request, desktop.error()), true;
    std::shared_ptr<CommandReply> reply(std::move(request.reply));
    services.run_blocking([reply, dir = *dir, desktop = *desktop, carried = services.carried, env = services.env] {
      // Answered once, also when the install throws: the page waits for this answer.
      std::optional<std::string> failure;
      try {
        if (auto done = run_install(dir, desktop, carried, env); !done) failure = done.error().display();
      } catch (const std::exception& e) {
        failure = std::string("Installationsauftrag fehlgeschlagen: ") + e.what();
      } catch (...) {
        failure = "Installationsauftrag fehlgeschlagen";
      }
      if (failure) {
        reply->fail(std::move(*failure));
      } else {
        reply->ok(nullptr);
      }
    });
  } else if (name == "launch") {
    auto dir = read_text(request, "dir");
    if (!dir) return reply_error(request, dir.error()), true;
    if (auto started = launch_program(*dir); !started) {
      request.reply->fail("Quellarc konnte nicht gestartet werden: " + started.error().display());
    } else {
      request.reply->ok(nullptr);
    }
  } else if (name == "open_classic") {
    auto installer = unpack_installer(services.carried, services.env);
    if (!installer) return reply_error(request, installer.error()), true;
    // Not waited for: the wizard outlives this program, in a session of its own. It holds the lock
    // on its folder until it ends; the next start of the setup program removes the folder then.
    if (auto started = start_installer_detached(*installer); !started) {
      remove_installer_folder(installer->file);
      return reply_error(request, started.error()), true;
    }
    request.reply->ok(nullptr);
    if (services.exit_app) services.exit_app();
  } else {
    return false;
  }
  return true;
}
