#pragma once
// Arms of the start-up handshake commands.
#include "commands/dispatcher.h"

void arm_window_ready(CommandRequest&& req);
void arm_get_startup_status(CommandRequest&& req);
void arm_startup_begin(CommandRequest&& req);
void arm_startup_ui_ready(CommandRequest&& req);
void arm_startup_retry(CommandRequest&& req);
