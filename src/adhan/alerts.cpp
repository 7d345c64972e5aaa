#include "adhan/alerts.hpp"

namespace lumeira::adhan {

std::vector<Prayer> Alerts::prayers() const {
  std::lock_guard guard(prayers_lock_);
  return prayers_;
}

std::string Alerts::stop_label() const {
  std::lock_guard guard(stop_label_lock_);
  return stop_label_;
}

void Alerts::replace(std::vector<Prayer> prayers, std::string stop_label,
                     std::int64_t mute_end_ms) {
  {
    std::lock_guard guard(prayers_lock_);
    prayers_ = std::move(prayers);
  }
  {
    std::lock_guard guard(stop_label_lock_);
    stop_label_ = std::move(stop_label);
  }
  mute_end_ms_.store(mute_end_ms);
}

}  // namespace lumeira::adhan
