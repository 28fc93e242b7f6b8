#pragma once
// The run routine: single instance, the host, the set-up hook and the event loop. Returns the
// process exit code.
int run(int argc, char** argv);
