#pragma once
// Writing an export file: the whole content into a temporary file beside the target, then one
// rename over it, so a failure never leaves half a file in place of the user's old one.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/app_error.h"

// Creates or replaces `path`; fails with "{path} konnte nicht gespeichert werden: {error}" and
// leaves no temporary file behind.
AppResult<void> write_export_file(const std::filesystem::path& path, std::string_view bytes);

// Takes a file's content piece by piece and passes it on whenever its buffer holds kChunk bytes,
// so a content of any size costs one buffer of memory.
class ExportStream {
 public:
  static constexpr size_t kChunk = 256u << 10;
  explicit ExportStream(std::function<bool(std::string_view)> sink);
  // The buffer to append to; call flush_if_full() after each piece (a row, a record).
  std::string& text() { return buffer_; }
  // False once a pass to the sink failed: the writer should stop, what it appends is dropped and
  // the failure is the sink's to report.
  bool flush_if_full() { return buffer_.size() < kChunk || flush(); }
  bool flush();

 private:
  std::function<bool(std::string_view)> sink_;
  std::string buffer_;
  bool failed_ = false;
};

// The same, with the content given by `fill` as a stream; a failure of `fill` is returned as it
// is, and leaves no temporary file either.
AppResult<void> write_export_file(const std::filesystem::path& path,
                                  const std::function<AppResult<void>(ExportStream&)>& fill);

// Writes `file_name` into `folder` without replacing anything there: when the name is taken, the
// first free one of "name (2).ext", "name (3).ext", … Returns the path written; fails as above.
AppResult<std::filesystem::path> write_new_export_file(const std::filesystem::path& folder,
                                                       const std::string& file_name, std::string_view bytes);
