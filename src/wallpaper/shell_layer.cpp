#include "wallpaper/shell_layer.hpp"

#include <algorithm>
#include <cstdlib>

namespace lumeira::wallpaper {

std::optional<std::size_t> classic_parent(const std::vector<TopWindow>& z_order) {
  const auto holder = std::find_if(z_order.begin(), z_order.end(),
                                   [](const TopWindow& window) { return window.holds_icon_view; });
  if (holder == z_order.end()) return std::nullopt;
  const auto worker = std::find_if(std::next(holder), z_order.end(), [](const TopWindow& window) {
    return window.class_name == "WorkerW";
  });
  if (worker == z_order.end()) return std::nullopt;
  return static_cast<std::size_t>(worker - z_order.begin());
}

bool layered_forced(const std::optional<std::string>& value) { return value && *value == "1"; }

bool layered_mode(std::string_view layer_kind, bool forced) {
  return forced || layer_kind == LAYER_RAISED;
}

ChildBox child_box(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  const auto span = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(std::llabs(std::int64_t{b} - a));
  };
  return {std::min(left, right), std::min(top, bottom), span(left, right), span(top, bottom)};
}

}  // namespace lumeira::wallpaper
