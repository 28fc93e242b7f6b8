/*
 * Implements Desktop for tests: the four pickers all go through ask(), which records a Question
 * and pops the oldest queued Answer under one mutex, while open, reveal and trash succeed without
 * doing anything. Tests queue answers with answer() before the code under test asks, and read
 * questions() afterwards. Answers are first in, first out, so the n-th dialog gets the n-th
 * answer.
 */
#pragma once
// A desktop whose dialogs answer from a script: each question is recorded and takes the next
// prepared answer (a path, a cancel or a failure text); with none left it cancels.
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "platform/desktop.h"

class ScriptedDesktop final : public Desktop {
 public:
  using Answer = AppResult<std::optional<std::filesystem::path>>;
  struct Question {
    std::string kind;  // "save" or "folder"
    std::string title;
    std::string suggested_name;
    std::vector<FileFilter> filters;
    // Only the _in variants set this; the other pickers leave it nullopt.
    std::optional<std::filesystem::path> folder;
  };

  void answer(Answer a) {
    MutexLock lock(mutex_);
    answers_.push_back(std::move(a));
  }
  // Returns a copy, so a test can inspect it while dialogs still arrive on other threads.
  std::vector<Question> questions() const {
    MutexLock lock(mutex_);
    return questions_;
  }

  AppResult<void> open_url(const std::string&) override { return {}; }
  AppResult<void> open_path(const std::filesystem::path&) override { return {}; }
  AppResult<void> reveal_file(const std::filesystem::path&) override { return {}; }
  AppResult<void> trash_file(const std::filesystem::path&) override { return {}; }
  Answer pick_save_file(const std::string& title, const std::string& name,
                        const std::vector<FileFilter>& filters) override {
    return ask({"save", title, name, filters, std::nullopt});
  }
  Answer pick_folder(const std::string& title) override { return ask({"folder", title, "", {}, std::nullopt}); }
  Answer pick_save_file_in(const std::filesystem::path& folder, const std::string& title, const std::string& name,
                           const std::vector<FileFilter>& filters) override {
    return ask({"save", title, name, filters, folder});
  }
  Answer pick_folder_in(const std::filesystem::path& folder, const std::string& title) override {
    return ask({"folder", title, "", {}, folder});
  }

 private:
  Answer ask(Question q) {
    MutexLock lock(mutex_);
    questions_.push_back(std::move(q));
    // An empty optional path is the cancel answer, not an error.
    if (answers_.empty()) return std::optional<std::filesystem::path>();
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  mutable Mutex mutex_;
  std::deque<Answer> answers_ GUARDED_BY(mutex_);
  std::vector<Question> questions_ GUARDED_BY(mutex_);
};
