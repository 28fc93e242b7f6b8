#include "installer/install_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/atomic_file.h"
#include "base/subprocess.h"
#include "base/text_util.h"
#include "installer/desktop_entry.h"
#include "installer/install_record.h"
#include "installer/installer_args.h"
#include "installer/running_program.h"
#include "platform/user_dirs.h"

namespace fs = std::filesystem;

namespace {

InstallOutcome failed(int code, std::string message) { return {code, std::move(message), {}}; }

std::string os_error(int err = errno) { return std::strerror(err); }

// Writes `data` into a new file (never through a link, never over an existing file).
AppResult<void> write_new_file(const fs::path& file, const std::string& data, mode_t mode) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return io_error(os_error());
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = os_error(n == 0 ? ENOSPC : errno);
      ::close(fd);
      return io_error(why);
    }
    done += static_cast<std::size_t>(n);
  }
  const bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int err = errno;
  if (::close(fd) != 0 || !ok) return io_error(os_error(ok ? errno : err));
  return {};
}

// A file replaced whole: written beside it, then renamed over it.
AppResult<void> replace_file(const fs::path& file, const std::string& data, mode_t mode) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return io_error(ec.message());
  if (auto w = write_file_atomically(file, data, {.mode = mode}); !w) return std::unexpected(w.error());
  return {};
}

class InstallerLock {
 public:
  ~InstallerLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False when another installer holds it; an error when it cannot be taken at all.
  AppResult<bool> take(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return io_error(os_error());
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    return io_error(os_error());
  }

 private:
  int fd_ = -1;
};

fs::path lock_file(const InstallEnv& env) {
  return env.runtime_dir ? *env.runtime_dir / "quellarc-installer.lock"
                         : env.config_home / "Quellarc" / "installer.lock";
}

// Takes the lock and ends the program that runs from `dir`.
InstallOutcome lock_and_stop(InstallerLock& lock, const InstallEnv& env, const fs::path& dir) {
  auto taken = lock.take(lock_file(env));
  if (!taken)
    return failed(kInstallNotWritable, "Die Sperrdatei des Setups lässt sich nicht anlegen: " + taken.error().text);
  if (!*taken) return failed(kInstallAborted, "Ein anderes Quellarc-Setup läuft gerade.");
  if (env.stage) env.stage("Quellarc wird beendet");
  if (!stop_running_programs(env.proc_root, dir / "orrelin", env.stop_wait))
    return failed(kInstallAborted, "Quellarc läuft noch und ließ sich nicht beenden.");
  return {};
}

void remove_tree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// The parent folders of `relative` below `root`, deepest first.
std::vector<fs::path> parents_below(const fs::path& root, const std::string& relative) {
  std::vector<fs::path> out;
  for (fs::path p = fs::path(relative).parent_path(); !p.empty(); p = p.parent_path()) out.push_back(root / p);
  return out;
}

// Creates the parent folders of `relative` below `root`, outermost first.
bool make_parents(const fs::path& root, const std::string& relative) {
  auto parents = parents_below(root, relative);
  for (auto it = parents.rbegin(); it != parents.rend(); ++it)
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return false;
  return true;
}

// Where the desktop entry goes; nothing when the desktop folder is the home folder itself, the
// user-dirs way of saying there is no desktop.
std::optional<fs::path> desktop_folder(const InstallEnv& env) {
  const fs::path dir = env.desktop_dir.empty() ? env.home / "Desktop" : env.desktop_dir;
  const auto normal = [](const fs::path& p) {
    fs::path n = p.lexically_normal();
    return n.filename().empty() ? n.parent_path() : n;
  };
  std::error_code ec;
  if (normal(dir) == normal(env.home) || fs::equivalent(dir, env.home, ec)) return std::nullopt;
  return dir;
}

// Writes every file into a fresh folder inside `dir`, then renames each into place, the program
// last: until then the old one stays whole. The fresh folder goes on every way out.
InstallOutcome place_files(const std::vector<ArchiveEntry>& files, const fs::path& dir, const InstallEnv& env) {
  if (env.stage) env.stage("Dateien werden entpackt");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec)
    return failed(kInstallNotWritable,
                  "In den Ordner " + dir.string() + " kann nicht geschrieben werden: " + ec.message());
  std::string temp = (dir / ".quellarc-new-XXXXXX").string();
  if (!::mkdtemp(temp.data()))
    return failed(kInstallNotWritable,
                  "In den Ordner " + dir.string() + " kann nicht geschrieben werden: " + os_error());
  struct Staging {
    fs::path path;
    ~Staging() { remove_tree(path); }
  } const staging{temp};
  for (const auto& f : files) {
    if (!make_parents(staging.path, f.path))
      return failed(kInstallNotWritable, "Entpacken fehlgeschlagen: " + os_error());
    if (auto w = write_new_file(staging.path / f.path, f.data, f.executable ? 0755 : 0644); !w)
      return failed(kInstallNotWritable, "Entpacken fehlgeschlagen (" + f.path + "): " + w.error().text);
  }

  if (env.stage) env.stage("Quellarc wird kopiert");
  std::vector<const ArchiveEntry*> order;
  for (const auto& f : files)
    if (f.path != "orrelin") order.push_back(&f);
  for (const auto& f : files)
    if (f.path == "orrelin") order.push_back(&f);
  for (const ArchiveEntry* f : order) {
    if (!make_parents(dir, f->path) || ::rename((staging.path / f->path).c_str(), (dir / f->path).c_str()) != 0)
      return failed(kInstallNotWritable, "Datei " + f->path + " lässt sich nicht ersetzen: " + os_error());
  }
  return {};
}

// The new version is in place: the entries, the record and the restart. Nothing here fails the
// install; what goes wrong is a warning.
void finish_install(const std::vector<ArchiveEntry>& files, const InstallPlan& plan, const InstallEnv& env,
                    const fs::path& dir, InstallOutcome& done) {
  if (env.stage) env.stage("Verknüpfungen werden angelegt");
  InstallRecord record;
  // An unreadable record counts as none; it is said once, with the write that follows.
  std::optional<std::string> unreadable;
  if (auto old = read_install_record(install_record_path(env.config_home)); !old)
    unreadable = old.error().text;
  else if (*old)
    record = **old;
  const fs::path icon = dir / "quellarc.svg";
  const std::string entry = program_desktop_entry(dir, icon);
  const fs::path menu = env.data_home / "applications" / kDesktopEntryName;
  if (auto w = replace_file(menu, entry, 0644); !w)
    done.warnings.push_back("Der Menüeintrag lässt sich nicht schreiben: " + w.error().text);
  std::optional<std::string> desktop;
  std::optional<std::string> tried;
  const auto desktop_dir = desktop_folder(env);
  if (plan.desktop_entry && desktop_dir) {
    const fs::path file = *desktop_dir / kDesktopEntryName;
    tried = file.string();
    if (auto w = replace_file(file, entry, 0755); !w)
      done.warnings.push_back("Die Desktop-Verknüpfung lässt sich nicht schreiben: " + w.error().text);
    else
      desktop = file.string();
  }
  // A failed rewrite leaves the entry that was there in place, and recorded.
  if (!desktop && tried && record.desktop_entry == tried) desktop = tried;
  // The entry an earlier install left elsewhere (or that is no longer wanted) goes; only ours.
  if (record.desktop_entry && record.desktop_entry != desktop &&
      fs::path(*record.desktop_entry).filename() == kDesktopEntryName)
    ::unlink(record.desktop_entry->c_str());

  // Files of an earlier installation in another folder stay listed there no more: the record
  // names this folder only.
  std::set<std::string> listed;
  if (record.install_dir && fs::path(*record.install_dir).lexically_normal() == dir)
    listed.insert(record.files.begin(), record.files.end());
  for (const auto& f : files) listed.insert(f.path);
  record.install_dir = dir.string();
  record.display_version = env.version;
  record.desktop_shortcut = plan.desktop_entry;
  record.files.assign(listed.begin(), listed.end());
  record.menu_entry = menu.string();  // an older one there goes with the uninstall too
  record.desktop_entry = desktop;
  if (auto w = write_install_record(install_record_path(env.config_home), record); !w)
    done.warnings.push_back("Die Installation lässt sich nicht vermerken: " + w.error().text);
  else if (unreadable)
    done.warnings.push_back("Der bisherige Installationsvermerk war unlesbar und wurde ersetzt: " + *unreadable);

  if (plan.restart) {
    if (env.stage) env.stage("Quellarc wird gestartet");
    if (auto started = start_installed_program(dir, plan.program_args); !started)
      done.warnings.push_back("Quellarc ließ sich nicht starten: " + started.error().text);
  }
}

}  // namespace

AppResult<pid_t> start_installed_program(const fs::path& dir, const std::vector<std::string>& args) {
  auto child = ChildProcess::spawn({.program = dir / "orrelin",
                                    .args = args,
                                    .working_dir = dir,
                                    .out = ChildStream::Inherit,
                                    .err = ChildStream::Inherit,
                                    .detach = true});
  if (!child) return std::unexpected(child.error());
  return child->pid();
}

InstallEnv InstallEnv::from_environment(std::string version) {
  const UserDirs dirs = UserDirs::from_environment();
  InstallEnv env;
  env.home = dirs.home;
  env.data_home = dirs.data_home;
  env.config_home = dirs.config_home;
  env.desktop_dir = user_desktop_dir();
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') env.runtime_dir = fs::path(run);
  env.version = std::move(version);
  return env;
}

AppResult<fs::path> checked_target(const std::string& dir) {
  // The folder is written into the entries and the record, which hold UTF-8 text only.
  if (!utf8_is_valid(dir)) return invalid_error("Der Zielordner enthält ein unzulässiges Zeichen.");
  if (dir.empty() || dir.front() != '/')
    return invalid_error("Der Zielordner muss ein vollständiger Pfad sein: " + dir);
  for (unsigned char c : dir)
    if (c < 0x20 || c == 0x7f || c == '"') return invalid_error("Der Zielordner enthält ein unzulässiges Zeichen.");
  return fs::path(dir).lexically_normal();
}

std::optional<std::string> recorded_install_dir(const InstallEnv& env) {
  auto record = read_install_record(install_record_path(env.config_home));
  return record && *record ? (*record)->install_dir : std::nullopt;
}

bool recorded_desktop_entry(const InstallEnv& env) {
  auto record = read_install_record(install_record_path(env.config_home));
  // The choice, also when there was no desktop folder to put the entry in.
  return record && *record ? (*record)->desktop_shortcut : true;
}

InstallOutcome install_archive(const std::vector<ArchiveEntry>& files, const InstallPlan& plan, const InstallEnv& env) {
  // Held until the record is written.
  InstallerLock lock;
  fs::path dir;
  // What no step foresaw (no memory left, a fault of ours) ends the install like a failed write
  // while the old version is whole, and as a warning once the new one is in place: never with an
  // exception, which would end the installer after its files landed.
  try {
    auto target = checked_target(plan.dir);
    if (!target) return failed(kInstallCancelled, target.error().text);
    dir = *target;
    if (dir.filename().empty()) dir = dir.parent_path();
    for (const auto& f : files)
      if (!is_safe_entry_path(f.path)) return failed(kInstallDamaged, "Das Installationsarchiv ist beschädigt.");
    if (auto stopped = lock_and_stop(lock, env, dir); stopped.code != 0) return stopped;
    if (auto placed = place_files(files, dir, env); placed.code != 0) return placed;
  } catch (const std::exception& e) {
    return failed(kInstallNotWritable, std::string("Die Installation ist fehlgeschlagen: ") + e.what());
  }
  InstallOutcome done;
  try {
    finish_install(files, plan, env, dir, done);
  } catch (const std::exception& e) {
    done.warnings.push_back(std::string("Die Installation ließ sich nicht ganz abschließen: ") + e.what());
  }
  return done;
}

InstallOutcome uninstall(const InstallEnv& env) {
  const fs::path record_file = install_record_path(env.config_home);
  auto read = read_install_record(record_file);
  if (!read) {
    InstallOutcome none = failed(kInstallCancelled, "Keine Quellarc-Installation gefunden.");
    none.warnings.push_back("Der Installationsvermerk ist unlesbar: " + read.error().text);
    return none;
  }
  const std::optional<InstallRecord>& record = *read;
  if (!record || !record->install_dir) return failed(kInstallCancelled, "Keine Quellarc-Installation gefunden.");
  auto target = checked_target(*record->install_dir);
  if (!target) return failed(kInstallCancelled, target.error().text);
  const fs::path dir = *target;
  InstallerLock lock;
  if (auto stopped = lock_and_stop(lock, env, dir); stopped.code != 0) return stopped;

  std::set<fs::path> folders;
  for (const auto& f : record->files) {
    if (!is_safe_entry_path(f)) continue;
    struct stat st {};
    if (::lstat((dir / f).c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      ::unlink((dir / f).c_str());
    for (const auto& p : parents_below(dir, f)) folders.insert(p);
  }
  // Deepest folders first; only empty ones go.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir(it->c_str());
  ::rmdir(dir.c_str());
  for (const auto& entry : {record->menu_entry, record->desktop_entry})
    if (entry && fs::path(*entry).filename() == kDesktopEntryName) ::unlink(entry->c_str());
  ::unlink(record_file.c_str());
  // Without a runtime folder the lock lives beside the record; it is ours too.
  if (!env.runtime_dir) ::unlink(lock_file(env).c_str());
  ::rmdir(record_file.parent_path().c_str());
  return {};
}
