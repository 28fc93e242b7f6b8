// Arms of the Wrapped summary and the exports. The exports wait for the user's answer in a
// dialog, so they run on the pool, never on the window's thread.
#include "app/app_state.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/wrapped_json.h"
#include "export/image_export.h"
#include "export/tracking_export.h"
#include "platform/desktop.h"

namespace {

// Reads one image object. Both "fileName" and "data" must be present and be strings, and they are
// checked in that order, so an object lacking both is reported as missing `fileName`. Any other
// keys are ignored. For each key, the conditional picks which member receives the text.
AppResult<ExportImage> read_export_image(const nlohmann::json& v) {
  if (!v.is_object())
    return std::unexpected(
        AppError::message("invalid type: " + args_detail::describe(v) + ", expected struct ExportImage"));
  ExportImage image;
  for (const char* key : {"fileName", "data"}) {
    auto it = v.find(key);
    if (it == v.end()) return std::unexpected(AppError::message(std::string("missing field `") + key + "`"));
    if (!it->is_string())
      return std::unexpected(AppError::message("invalid type: " + args_detail::describe(*it) + ", expected a string"));
    (std::string_view(key) == "data" ? image.data : image.file_name) = it->get<std::string>();
  }
  return image;
}

// Converts the array item by item and stops at the first bad item, answering with that item's
// error. An empty array yields an empty list. Anything that is not an array fails before any item
// is read.
AppResult<std::vector<ExportImage>> read_export_images(const nlohmann::json& v) {
  if (!v.is_array())
    return std::unexpected(AppError::message("invalid type: " + args_detail::describe(v) + ", expected a sequence"));
  std::vector<ExportImage> images;
  images.reserve(v.size());
  for (const auto& item : v) {
    auto image = read_export_image(item);
    if (!image) return std::unexpected(image.error());
    images.push_back(std::move(*image));
  }
  return images;
}

// A body error passes through unchanged. Otherwise the answer is the saved path as a JSON string,
// or null when the body returned no path.
CommandResult answer_path(AppResult<std::optional<std::string>> path) {
  if (!path) return std::unexpected(path.error());
  return answer(*path ? nlohmann::ordered_json(**path) : nlohmann::ordered_json(nullptr));
}

}  // namespace

CommandResult arm_get_wrapped(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::string period;
    std::optional<std::string> start;
    std::optional<std::string> end;
  };
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.text("period"), a.opt_text("start"), a.opt_text("end")};
  });
  if (!args) return std::unexpected(args.error());
  // The period is checked before any database work.
  auto request = check_wrapped_request(std::move(args->period), args->start, args->end);
  if (!request) return std::unexpected(request.error());
  AppState& state = *args->state;
  // The clock is read once, before the read lock is taken, so the whole report is computed against
  // one fixed instant.
  const int64_t now = state.platform.clock->now_unix();
  auto report = with_read_db(state, [&](Database& db) { return load_wrapped(db, *request, now); });
  return answer_with(std::move(report), [](const WrappedReport& r) { return answer(serialize_wrapped(r)); });
}

// The Desktop is taken from the managed states and passed as a plain pointer, which is null when
// no Desktop is managed.
CommandResult arm_export_tracking_data(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  return answer_path(export_tracking_data(**args, req.app->states().get<Desktop>().get()));
}

// A missing or malformed "images" argument is answered with the conversion error before
// save_wrapped_images is called, so no file is written for bad input.
CommandResult arm_export_images(const CommandRequest& req) {
  auto images = read_converted<std::vector<ExportImage>>(req, "images", read_export_images);
  if (!images) return std::unexpected(images.error());
  return answer_path(save_wrapped_images(*images, req.app->states().get<Desktop>().get()));
}
