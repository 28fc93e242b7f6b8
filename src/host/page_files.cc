/*
 * Serves the embedded pages: serve_page turns a URL path into candidate table keys, find_file
 * matches them against the table, decompress_page inflates the Brotli bytes, and mime_for_path
 * names the content type. percent_decode runs before any lookup, so table keys are matched in
 * their decoded form.
 */
#include "host/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>

std::optional<std::string> decompress_page(const EmbeddedFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = file.size;
  const uint8_t* next_in = file.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each round drains up to 64 KiB into the stack buffer and appends what was produced; the loop
  // ends on success, on an error, or when the decoder wants more input than the file holds.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[65536];
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated stream ends needing more input rather than in success, and bytes left after the
  // end of the stream leave `available_in` above zero; both give nothing. The decoder is destroyed
  // first, so no path leaks it.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::string mime_for_path(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name, so "/a.b/c" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  // The extension is lower-cased first, so "MAIN.JS" is text/javascript.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},  {"htm", "text/html"},         {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},    {"json", "application/json"}, {"map", "application/json"}, {"svg", "image/svg+xml"},
      {"png", "image/png"},   {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
      {"webp", "image/webp"}, {"ico", "image/x-icon"},      {"woff", "font/woff"},       {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},    {"otf", "font/otf"},          {"txt", "text/plain"},       {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},   {"webm", "video/webm"},
  };
  for (auto [e, type] : kTypes)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after '%'; "%4G" or a '%' near the end is copied unchanged.
    // Example: "a%20b" becomes "a b".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

namespace {

const EmbeddedFile* find_file(std::span<const EmbeddedFile> table, std::string_view key) {
  for (const auto& f : table)
    if (f.path.size() == key.size() + 1 && f.path[0] == '/' && f.path.substr(1) == key) return &f;
  return nullptr;
}

}  // namespace

std::optional<ServedPage> serve_page(std::span<const EmbeddedFile> table, std::string_view url_path) {
  std::string_view p = url_path;
  // The trailing slash is removed before decoding, so "/docs/" tries "docs", "docs.html",
  // "docs/index.html" and then "index.html"; an unknown path is answered with index.html.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode(p);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& key : candidates) {
    const EmbeddedFile* file = find_file(table, key);
    if (!file) continue;
    auto bytes = decompress_page(*file);
    // A matching file whose stream is broken ends the search with nothing; later candidates are
    // not tried.
    if (!bytes) return std::nullopt;
    ServedPage page;
    page.key = "/" + key;
    page.bytes = std::move(*bytes);
    page.mime = mime_for_path(key);
    // Only keys ending in ".html" get the flag, while the MIME lookup also maps ".htm" to
    // text/html.
    page.html = key.ends_with(".html");
    return page;
  }
  return std::nullopt;
}
