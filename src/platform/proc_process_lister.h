#pragma once
// The process list from a /proc tree (the real one, or a fixture in tests).
//
// Image path: argv0 of cmdline when it is a Windows drive path (Wine and Proton games: "Z:\x"
// is "/x", other drives through <prefix>/dosdevices, prefix from the process's WINEPREFIX, else
// $STEAM_COMPAT_DATA_PATH/pfx, else ~/.wine); else argv0 when the executable is a Wine loader
// and argv0 is absolute; else the "exe" link. The name is the basename of that path (never
// "comm", which is cut at 15 bytes); without a path, argv0's basename, then "comm".
// The image path always names the running file on this system: a sandboxed process (Flatpak,
// containers) shows paths from inside its sandbox, which its mount table carries over to ours;
// where that fails there is no image path, only the name.
//
// What a process said is kept from call to call, keyed by pid and start time (field 22 of
// /proc/PID/stat), and read again only
// - when the pid is new or belongs to another process now,
// - while the process is younger than kProcessSettleSeconds (exec and Wine's rewriting of argv
//   happen early),
// - while its exe link cannot be read, unless it is a kernel thread or the system refuses to
//   show the link (another user's process),
// - and, for every process, once in kProcessRecheckCalls calls, spread over the calls, so that
//   a late exec is seen too.
// Pids that are gone are forgotten. Calls from several threads take turns.
#include <filesystem>
#include <memory>

#include "platform/process_lister.h"

inline constexpr int64_t kProcessSettleSeconds = 30;
inline constexpr uint64_t kProcessRecheckCalls = 10;

class ProcProcessLister final : public ProcessLister {
 public:
  ProcProcessLister(std::filesystem::path proc_root, std::filesystem::path home);
  ~ProcProcessLister() override;
  AppResult<std::vector<ProcessInfo>> list_processes() const override;

 private:
  struct Memory;
  std::filesystem::path proc_root_;
  std::filesystem::path home_;
  std::unique_ptr<Memory> memory_;
};
