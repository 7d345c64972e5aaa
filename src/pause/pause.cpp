#include "pause/pause.hpp"

namespace lumeira::pause {

std::optional<Told> Pause::told(std::string_view label) const {
  std::lock_guard guard(told_lock_);
  const auto it = told_.find(label);
  if (it == told_.end()) return std::nullopt;
  return it->second;
}

void Pause::forget(std::string_view label) {
  std::lock_guard guard(told_lock_);
  if (const auto it = told_.find(label); it != told_.end()) told_.erase(it);
}

void Pause::forget_all() {
  std::lock_guard guard(told_lock_);
  told_.clear();
}

void Pause::with_told(const std::function<void(ToldMap&)>& decide) {
  std::lock_guard guard(told_lock_);
  decide(told_);
}

}  // namespace lumeira::pause
