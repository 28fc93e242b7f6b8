/*
 * Program entry point; all work is handed to the GTK host's run.
 */
#include "host/gtk/run.h"

int main(int argc, char** argv) { return run(argc, argv); }
