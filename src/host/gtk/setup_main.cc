// quellarc_setup: installs Quellarc through its own window, carrying the installer.
#include <span>

#include "host/gtk/setup_run.h"

extern "C" const unsigned char quellarc_carried_installer[];
extern "C" const unsigned char quellarc_carried_installer_end[];
std::span<const EmbeddedFile> setup_page_files();

int main(int argc, char** argv) {
  return run_setup(argc, argv, setup_page_files(), {quellarc_carried_installer, quellarc_carried_installer_end});
}
