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
#include <filesystem>

#include "platform/process_lister.h"

class ProcProcessLister final : public ProcessLister {
 public:
  ProcProcessLister(std::filesystem::path proc_root, std::filesystem::path home)
      : proc_root_(std::move(proc_root)), home_(std::move(home)) {}
  AppResult<std::vector<ProcessInfo>> list_processes() const override;

 private:
  std::filesystem::path proc_root_;
  std::filesystem::path home_;
};
