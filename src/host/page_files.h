#pragma once
// The embedded page table (path -> Brotli bytes) and how a page request finds its file: the path
// itself, then path.html, path/index.html and finally index.html.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/main-x.js"
  const unsigned char* data;
  std::size_t size;
};

struct ServedPage {
  std::string key;    // the table key that answered
  std::string bytes;  // decompressed
  std::string mime;
  bool html = false;  // HTML answers carry the content security policy
};

// Decompressed bytes, or nothing for a broken stream.
std::optional<std::string> decompress_page(const EmbeddedFile& file);
// Content type by extension (JavaScript must be text/javascript or modules are refused).
std::string mime_for_path(std::string_view path);
// Percent-decoding of a URL path; malformed escapes stay as they are.
std::string percent_decode(std::string_view text);
// Answers a request path of the page scheme; nothing only when index.html itself is missing.
std::optional<ServedPage> serve_page(std::span<const EmbeddedFile> table, std::string_view url_path);
