#include "commands/dispatcher.h"
#include "commands/startup_commands.h"

namespace {

// Grouped as the pages use them; a new command adds its line here.
constexpr CommandEntry kCommands[] = {
    // start-up handshake
    {"window_ready", arm_window_ready},
    {"get_startup_status", arm_get_startup_status},
    {"startup_begin", arm_startup_begin},
    {"startup_ui_ready", arm_startup_ui_ready},
    {"startup_retry", arm_startup_retry},
};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }
