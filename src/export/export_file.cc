/*
 * Writes export content through an AtomicFile, a temporary file that commit moves onto the target
 * or commit_new places under a free name. ExportStream batches appended text into kChunk-sized
 * passes to a sink. The streamed write_export_file makes that sink the AtomicFile and keeps the
 * first write error apart from the content's own.
 */
#include "export/export_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/atomic_file.h"

namespace {

AppError failed(const std::filesystem::path& path, const AppError& why) {
  return AppError::message(path.string() + " konnte nicht gespeichert werden: " + why.text);
}

// Gives name n of the numbering, with n starting at 1. For example, "card.png" with n 2 gives
// "card (2).png", and "card" gives "card (2)". With n 1 the name stays unchanged.
std::string numbered_name(const std::string& file_name, int n) {
  if (n == 1) return file_name;
  const std::filesystem::path name(file_name);
  return name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string();
}

}  // namespace

AppResult<void> write_export_file(const std::filesystem::path& path, std::string_view bytes) {
  if (auto written = write_file_atomically(path, bytes); !written)
    return std::unexpected(failed(path, written.error()));
  return {};
}

ExportStream::ExportStream(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {
  // Reserves a quarter chunk beyond kChunk, so the piece that carries the buffer past kChunk
  // before flush_if_full runs usually fits without regrowing.
  buffer_.reserve(kChunk + (kChunk >> 2));
}

bool ExportStream::flush() {
  // After a failure the sink is never called again, yet the buffer is still emptied, so later text
  // is dropped rather than kept.
  if (!failed_ && !buffer_.empty()) failed_ = !sink_(buffer_);
  buffer_.clear();
  return !failed_;
}

AppResult<void> write_export_file(const std::filesystem::path& path,
                                  const std::function<AppResult<void>(ExportStream&)>& fill) {
  auto file = AtomicFile::create(path);
  if (!file) return std::unexpected(failed(path, file.error()));
  std::optional<AppError> write_error;
  ExportStream stream([&](std::string_view piece) {
    auto written = file->write(piece);
    if (!written) write_error = written.error();
    return written.has_value();
  });
  AppResult<void> filled = fill(stream);
  // Flushes the last partial chunk; its failure, like any earlier one, lands in write_error.
  if (filled) stream.flush();
  // A failed write is the file's fault; otherwise the content's own error stands.
  if (write_error) return std::unexpected(failed(path, *write_error));
  if (!filled) return std::unexpected(filled.error());
  if (auto committed = file->commit(); !committed) return std::unexpected(failed(path, committed.error()));
  return {};
}

AppResult<std::filesystem::path> write_new_export_file(const std::filesystem::path& folder,
                                                       const std::string& file_name, std::string_view bytes) {
  auto file = AtomicFile::create(folder / file_name);
  if (!file) return std::unexpected(failed(folder / file_name, file.error()));
  if (auto w = file->write(bytes); !w) return std::unexpected(failed(folder / file_name, w.error()));
  for (int n = 1;; ++n) {
    const std::filesystem::path path = folder / numbered_name(file_name, n);
    auto placed = file->commit_new(path);
    if (!placed) return std::unexpected(failed(path, placed.error()));
    if (*placed) return path;
    if (n == 9999) return std::unexpected(failed(path, AppError::message(std::strerror(EEXIST))));
  }
}
