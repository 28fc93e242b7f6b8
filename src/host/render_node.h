#pragma once
// Whether the machine offers a GPU for the web views. Without one, WebKit composites through a
// software GL driver, which is slower and several times heavier than drawing with the CPU.
#include <filesystem>

// True when `dri_dir` holds a render node ("renderD…") this process may open for reading and
// writing.
bool gpu_render_node_available(const std::filesystem::path& dri_dir = "/dev/dri");
