#pragma once
// An answer a waiting thread is owed, held by whoever is to give it (a queued job, a callback's
// data). It is given at most once; when the last holder goes without giving it (a path that
// threw, a job that was dropped unrun) the fallback is given instead, so the wait always ends.
// The waiter keeps only the future, never a holder.
#include <atomic>
#include <future>
#include <memory>
#include <utility>

template <class T>
class OwedAnswer {
 public:
  explicit OwedAnswer(T fallback) : state_(std::make_shared<State>(std::move(fallback))) {}

  std::future<T> future() const { return state_->promise.get_future(); }
  // The first answer counts; later ones are dropped.
  void answer(T value) const { state_->settle(std::move(value)); }

 private:
  struct State {
    explicit State(T fallback_value) : fallback(std::move(fallback_value)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { settle(std::move(fallback)); }
    void settle(T value) {
      if (!settled.exchange(true)) promise.set_value(std::move(value));
    }
    std::promise<T> promise;
    std::atomic<bool> settled{false};
    T fallback;
  };
  std::shared_ptr<State> state_;
};
