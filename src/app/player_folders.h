#pragma once
// The folders the pages' media player reads straight from disk (clip videos by file URL). The host
// implements it; features only ask.
#include <filesystem>

class PlayerFolders {
 public:
  virtual ~PlayerFolders() = default;
  // Lets the player read `folder` and everything below it from now on. It looks at the disk on the
  // calling thread, so call it from a worker. The host may load the main window's page anew for
  // it, on the page it shows.
  virtual void open(const std::filesystem::path& folder) = 0;
};
