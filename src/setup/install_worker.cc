/*
 * Checks an install directory, writes the setup program carried in memory into a new private
 * folder, runs it silently and verifies the result. The folder goes under the temporary directory,
 * or under the cache home when the temporary filesystem cannot run programs; its prefix lets
 * remove_installer_folder and remove_setup_leftovers recognise it. run_install goes through path
 * checks, a write probe, unpacking, a blocking run, folder removal and a final check for the
 * installed program.
 */
#include "setup/install_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/subprocess.h"
#include "base/text_util.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "Quellarc-Setup-";

std::string trimmed(std::string_view text) {
  const auto* ws = " \t\n\r\f\v";
  const auto start = text.find_first_not_of(ws);
  if (start == std::string_view::npos) return {};
  // Example: "  /opt/q \n" gives "/opt/q"; all-blank text gives an empty string, which run_install
  // rejects.
  return std::string(text.substr(start, text.find_last_not_of(ws) - start + 1));
}

bool runs_programs(const fs::path& dir) {
  struct statvfs vfs {};
  // A failed statvfs counts as unable to run programs.
  return ::statvfs(dir.c_str(), &vfs) == 0 && !(vfs.f_flag & ST_NOEXEC);
}

// Where the installer goes when the temporary folder cannot run programs.
fs::path cache_root(const SetupEnv& env) { return env.cache_home / "Quellarc"; }

}  // namespace

std::vector<std::string> installer_arguments_for(const std::string& target, bool desktop_shortcut) {
  std::vector<std::string> args{"/S"};
  // /NS is added only when no desktop shortcut is wanted; /D= comes last and is not quoted.
  if (!desktop_shortcut) args.emplace_back("/NS");
  args.push_back("/D=" + target);
  return args;
}

std::string installer_exit_message(int code) {
  // Code 2 is reported as an abort; every other code, including the signal codes from
  // run_installer, gets the generic message with the number.
  if (code == 2) return std::string(kAbortedMessage);
  return "Die Installation ist fehlgeschlagen (Code " + std::to_string(code) + ").";
}

AppResult<UnpackedInstaller> unpack_installer(std::span<const unsigned char> carried, const SetupEnv& env) {
  fs::path root = env.temp_dir;
  if (!runs_programs(root)) {
    root = cache_root(env);
    std::error_code ec;
    fs::create_directories(root, ec);
  }
  auto folder = make_private_folder(root, kFolderPrefix);
  if (!folder) return io_error("Temporärer Ordner konnte nicht angelegt werden: " + folder.error().text);
  const fs::path file = folder->path / ("Quellarc_" + std::string(kSetupVersion) + "_x64-setup");
  // O_EXCL and O_NOFOLLOW refuse an existing file or link at the path; mode 0700 makes the file
  // executable for its owner.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  int err = fd < 0 ? errno : 0;
  std::size_t done = 0;
  // Loops because write may take fewer bytes; EINTR retries, and a zero-byte write is treated as a
  // full disk.
  while (fd >= 0 && err == 0 && done < carried.size()) {
    const ssize_t n = ::write(fd, carried.data() + done, carried.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n == 0 ? ENOSPC : errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A close error also counts, since a delayed write failure can surface there, but it does not
  // replace an earlier error.
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    // A partial installer must never be started later; the folder was ours alone.
    remove_installer_folder(file);
    return io_error("Installationsdateien konnten nicht entpackt werden: " + os_error_text(err));
  }
  return UnpackedInstaller{file, std::move(folder->lock)};
}

void remove_setup_leftovers(const SetupEnv& env) {
  for (const fs::path& root : {env.temp_dir, cache_root(env)}) remove_unused_private_folders(root, kFolderPrefix);
}

void remove_installer_folder(const fs::path& installer) {
  const fs::path folder = installer.parent_path();
  // Only a folder this program made.
  if (!folder.filename().string().starts_with(kFolderPrefix)) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

namespace {

AppResult<ChildProcess> spawn_installer(const UnpackedInstaller& installer, const std::vector<std::string>& args,
                                        ChildStream in, bool detach) {
  std::vector<int> keep;
  // Keeps the folder lock's descriptor open in the installer process.
  if (installer.lock.fd() >= 0) keep.push_back(installer.lock.fd());
  return ChildProcess::spawn({.program = installer.file,
                              .args = args,
                              .in = in,
                              .out = ChildStream::Inherit,
                              .err = ChildStream::Inherit,
                              .keep_fds = keep,
                              .detach = detach});
}

}  // namespace

AppResult<int> run_installer(const UnpackedInstaller& installer, const std::vector<std::string>& args,
                             bool asks_on_terminal) {
  auto child = spawn_installer(installer, args, asks_on_terminal ? ChildStream::Inherit : ChildStream::Null, false);
  if (!child) return std::unexpected(child.error());
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  // A child killed by a signal yields 128 plus the signal number, for example 137 for SIGKILL (9).
  return 128 + WTERMSIG(*status);
}

AppResult<void> start_installer_detached(const UnpackedInstaller& installer) {
  // Started with no arguments and detached, so the caller gets no exit code.
  auto child = spawn_installer(installer, {}, ChildStream::Null, true);
  if (!child) return std::unexpected(child.error());
  return {};
}

AppResult<void> run_install(std::string_view dir, bool desktop_shortcut, std::span<const unsigned char> carried,
                            const SetupEnv& env) {
  const std::string target = trimmed(dir);
  // Control characters would reach the menu entry's lines, and the installer takes UTF-8 names
  // only; blanks at the ends are gone.
  const bool bad = target.empty() || target.front() != '/' || dir.find('"') != std::string_view::npos ||
                   !utf8_is_valid(target) ||
                   std::any_of(target.begin(), target.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  // The quote check runs on the untrimmed input; a relative path fails the '/' test.
  if (bad) return invalid_error(std::string(kFullPathMessage));

  std::error_code ec;
  // The target tree is created first so the probe below tests the real directory; a failure counts
  // as not writable.
  fs::create_directories(target, ec);
  if (ec) return io_error(std::string(kNotWritableMessage));
  const fs::path probe = fs::path(target) / ".quellarc-setup-probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return io_error(std::string(kNotWritableMessage));
  // Any short write counts as not writable; the probe file is removed either way.
  const bool wrote = ::write(fd, "ok", 2) == 2;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!wrote) return io_error(std::string(kNotWritableMessage));

  auto installer = unpack_installer(carried, env);
  if (!installer) return std::unexpected(installer.error());
  auto code = run_installer(*installer, installer_arguments_for(target, desktop_shortcut));
  // The unpacked installer is removed whatever the outcome, before any error is reported.
  remove_installer_folder(installer->file);
  if (!code) return io_error("Das Setup konnte nicht gestartet werden: " + code.error().display());
  if (*code != 0) return message_error(installer_exit_message(*code));
  struct stat st {};
  // A zero exit code alone is not trusted: the program file must exist in the target.
  if (::stat((fs::path(target) / "orrelin").c_str(), &st) != 0) return message_error(std::string(kIncompleteMessage));
  return {};
}
