#pragma once
// The setup program on the shared host: its own page set and policy, the one frameless window
// "setup" (820 × 520, fixed, hidden until the page or a 3 s guard shows it) and the six setup
// commands. When the window cannot come up (no display, no web view), the carried installer
// runs without arguments instead (its own wizard) and its folder is removed afterwards.
// Exit code 0, or 101 when the configuration cannot be built.
#include <span>

#include "host/page_files.h"

int run_setup(int argc, char** argv, std::span<const EmbeddedFile> pages,
              std::span<const unsigned char> carried_installer);
