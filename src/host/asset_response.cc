/*
 * Builds the `asset` scheme's answer to one request. The path is decoded and resolved through the
 * scope, the Range header goes through parse_byte_range, and the slice is cut to at most `chunk`
 * bytes and read from the file. Every answer, errors included, carries the origin and
 * Accept-Ranges headers set at the start.
 */
#include "host/asset_response.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/app_info.h"
#include "host/byte_range.h"
#include "host/page_files.h"

namespace fs = std::filesystem;

SchemeResponse asset_response(const AssetScope& scope, std::string_view url_path,
                              const std::optional<std::string>& range_header, std::size_t chunk) {
  SchemeResponse response;
  response.headers = {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}, {"Accept-Ranges", "bytes"}};
  // Returns a copy of the response holding the headers gathered so far, so a 416 keeps the
  // Content-Range set just before it.
  auto fail = [&response](int status, std::string text) {
    response.status = status;
    response.mime = "text/plain";
    response.body = std::move(text);
    return response;
  };
  // Drops the slash the URL puts before the encoded absolute path. A bare "/" decodes to an empty
  // path, which resolve refuses as not absolute.
  const std::string decoded = percent_decode(url_path.size() > 1 ? url_path.substr(1) : "");
  auto file = scope.resolve(decoded);
  if (!file) return fail(403, file.error().text);
  std::error_code ec;
  const std::uint64_t size = fs::file_size(*file, ec);
  if (ec) return fail(404, "Datei nicht lesbar");

  std::uint64_t first = 0;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  bool partial = false;
  if (range_header) {
    auto range = parse_byte_range(*range_header, size);
    if (!range) {
      response.headers["Content-Range"] = "bytes */" + std::to_string(size);
      return fail(416, "");
    }
    if (*range) {
      first = (*range)->first;
      last = (*range)->last;
      partial = true;
    }
  }
  // With the 8 MiB chunk and a 20 MiB file asked for whole, last becomes 8388607 and the answer is
  // 206 with "bytes 0-8388607/20971520". An empty file skips this and is answered 200 with no
  // body.
  if (size > 0 && last - first + 1 > chunk) {
    last = first + chunk - 1;
    partial = true;
  }
  if (partial)
    response.headers["Content-Range"] =
        "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);

  std::string body;
  if (size > 0) {
    body.resize(static_cast<std::size_t>(last - first + 1));
    std::ifstream in(*file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(first));
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    // A failed or short read drops the Content-Range, so the 500 does not name a slice.
    if (!in) {
      response.headers.erase("Content-Range");
      return fail(500, "Datei nicht lesbar");
    }
  }
  response.status = partial ? 206 : 200;
  response.mime = mime_for_path(file->string());
  response.body = std::move(body);
  return response;
}
