/*
 * Runs a callable on the stored value while holding a non-recursive mutex, so the callable must
 * not enter the same object again.
 */
#pragma once
// A value reachable only with its mutex held.
#include <mutex>
#include <utility>

namespace pelkan {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T v) : value_(std::move(v)) {}

  // A returned reference is passed through as one and would outlive the lock.
  template <class F>
  decltype(auto) with_locked(F&& f) {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with_locked(F&& f) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace pelkan
