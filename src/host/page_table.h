#pragma once
// The pages built into the program (generated at build time from the pages folder).
#include <span>

#include "host/page_files.h"

std::span<const EmbeddedFile> embedded_page_files();
