#pragma once
// Shared objects looked up by their type from any thread. The first registration of a type wins;
// later ones are discarded, so two racing creators end up sharing one object.
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "base/mutex.h"

class ManagedStates {
 public:
  // Returns false (and drops `object`) when T is already managed.
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    MutexLock lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  // The managed T, or null when none is registered yet.
  template <class T>
  std::shared_ptr<T> get() const {
    MutexLock lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable Mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_ GUARDED_BY(mutex_);
};
