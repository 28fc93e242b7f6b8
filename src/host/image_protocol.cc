/*
 * Answers a `qlimg` request from the image cache only: the path is cut at '?', split on '/', an
 * optional platform segment picks the cache folder, then the app id and kind are checked before
 * the file is looked up and read. split_segments, not_found and content_type are its helpers, and
 * every outcome is one SchemeResponse.
 */
#include "host/image_protocol.h"

#include <string_view>
#include <vector>

#include "base/text_file.h"
#include "base/text_util.h"
#include "metadata/image_cache.h"

namespace fs = std::filesystem;

namespace {

// Leading slashes are dropped and the rest is split on each '/', so empty segments are kept:
// "a//b/" gives "a", "", "b", "". The result is never empty, since "" alone gives one empty
// segment.
std::vector<std::string_view> split_segments(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string_view> out;
  while (true) {
    const size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

SchemeResponse not_found() {
  SchemeResponse r{404, "text/plain", "", {}};
  r.headers["Cache-Control"] = "no-store";
  return r;
}

// The extension is compared exactly as written; any other extension is served as JPEG.
std::string_view content_type(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".webp") return "image/webp";
  if (ext == ".png") return "image/png";
  return "image/jpeg";
}

}  // namespace

SchemeResponse serve_cached_image(const SchemeRequest& request, const std::optional<fs::path>& images_dir) {
  if (!images_dir) return SchemeResponse{503, "text/plain", "", {}};
  std::string_view path = request.path;
  if (const size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (path.empty()) path = "/";
  const std::vector<std::string_view> segments = split_segments(path);

  // `next` is the index of the app id segment: 0 when the platform is left out, 1 after a platform
  // name. Steam images sit directly in `images_dir`; epic and psn use a subfolder of that name.
  // Example: "/epic/123/{kind}" gives segments epic, 123, {kind}, the folder images_dir/epic and
  // next 1.
  size_t next = 0;
  fs::path folder = *images_dir;
  if (segments[0] == "steam") {
    ++next;
  } else if (segments[0] == "epic" || segments[0] == "psn") {
    folder /= std::string(segments[0]);
    ++next;
  }
  // Requires both the app id and the kind segment; "/" yields one empty segment and so ends here
  // with 404.
  if (next + 1 >= segments.size()) return not_found();
  const auto app_id = parse_decimal_u32(segments[next]);
  std::string_view kind = segments[next + 1];
  if (const size_t q = kind.find('?'); q != std::string_view::npos) kind = kind.substr(0, q);
  if (!app_id || !is_image_kind(kind)) return not_found();

  const auto file = find_cached_image(folder, *app_id, kind);
  if (!file) return not_found();
  auto bytes = read_binary_file(*file, kMaxImageBytes);
  if (!bytes) return SchemeResponse{500, "text/plain", "", {}};
  SchemeResponse ok{200, std::string(content_type(*file)), std::move(*bytes), {}};
  ok.headers["Cache-Control"] = "max-age=600";
  ok.headers["Access-Control-Allow-Origin"] = "*";
  return ok;
}
