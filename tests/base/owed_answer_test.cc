/*
 * Checks that an OwedAnswer's future settles with the first answer any copy gives, or with the
 * constructor's fallback once every copy is gone unanswered, whether the holder answers, answers
 * twice, drops its copy, throws, or answers from another thread.
 */
#include "base/owed_answer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Answer = OwedAnswer<std::string>;

// Throws before the answer() after it can run, for the case that leaves by an exception.
void fail() { throw std::runtime_error("kaputt"); }

bool ready(const std::future<std::string>& f) {
  // A zero timeout only polls: it reports ready only if a value is already set, and never blocks
  // the test.
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(OwedAnswer, EveryWayOfLeavingAnswersOnce) {
  struct Case {
    const char* what;
    std::function<void(Answer)> holder;  // gets the one other copy
    std::string want;
  };
  const Case cases[] = {
      {"answered", [](Answer a) { a.answer("gewählt"); }, "gewählt"},
      {"answered twice",
       [](Answer a) {
         a.answer("erste");
         a.answer("zweite");
       },
       "erste"},
      {"dropped unanswered", [](Answer) {}, "keine Antwort"},
      {"threw before answering",
       [](Answer a) {
         try {
           fail();
           a.answer("nie");
         } catch (const std::exception&) {
         }
       },
       "keine Antwort"},
      {"answered on another thread", [](Answer a) { std::thread([a] { a.answer("später"); }).join(); }, "später"},
  };
  for (const Case& c : cases) {
    std::future<std::string> result;
    {
      Answer owed("keine Antwort");
      result = owed.future();
      c.holder(owed);
      // The job's copy is gone; this one still holds the answer open unless it was given.
    }
    // By here both copies are destroyed, so every case must have settled the future.
    ASSERT_TRUE(ready(result)) << c.what;
    EXPECT_EQ(result.get(), c.want) << c.what;
  }
}

TEST(OwedAnswer, TheFallbackWaitsForTheLastHolder) {
  std::optional<Answer> first(std::in_place, "keine Antwort");
  std::optional<Answer> second = *first;
  auto result = first->future();
  first.reset();
  EXPECT_FALSE(ready(result));
  second.reset();
  ASSERT_TRUE(ready(result));
  EXPECT_EQ(result.get(), "keine Antwort");
}

}  // namespace
