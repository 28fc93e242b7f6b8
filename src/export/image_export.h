#pragma once
// Saving the Wrapped page's card images: each arrives as a PNG data URL (or bare Base64) with a
// proposed name, is checked before any dialog opens, and is written as one PNG file, through a
// save dialog for one image and a folder dialog for several.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"

class Desktop;

struct ExportImage {
  std::string file_name;
  std::string data;
};

struct PreparedImage {
  std::string file_name;  // sanitised, ending in ".png"
  std::string bytes;
};

inline constexpr size_t kMaxExportImageBytes = 41'943'040;  // 40 MiB, decoded

// The PNG bytes, or "Bilddaten ungültig: {error}", "Export ist kein gültiges PNG.", "Export ist zu groß.".
AppResult<std::string> decode_png_data_url(std::string_view text);
// Letters and digits of any script, blank, "-" and "_" kept, anything else "-", at most 80
// characters, "orrelin-wrapped" when nothing is left; ".png" appended.
std::string sanitize_export_file_name(std::string_view text);
// In list order; the first invalid image is the error.
AppResult<std::vector<PreparedImage>> prepare_export_images(const std::vector<ExportImage>& images);

// The saved file's path, or the chosen folder for several images; none when the user cancelled.
AppResult<std::optional<std::string>> save_wrapped_images(const std::vector<ExportImage>& images, Desktop* desktop);
