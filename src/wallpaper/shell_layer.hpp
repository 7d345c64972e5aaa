#pragma once
// The Windows shell's desktop layer as plain decisions: which top-level window holds the sky
// windows in the classic layout, when they are layered, and where a child goes once the
// screen's corners are mapped into a (possibly mirrored) parent. The Windows layer gathers
// the windows and carries the answers out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::wallpaper {

/// The sky windows are children of the separate top-level WorkerW behind the icons.
inline constexpr std::string_view LAYER_CLASSIC = "classic";
/// The newer shell layout: Progman holds the icon view and a WorkerW itself; the sky windows
/// are children of Progman, just below the icon view.
inline constexpr std::string_view LAYER_RAISED = "raised";

/// One top-level window, as met enumerating them from the top of the z-order.
struct TopWindow {
  std::string class_name;
  bool holds_icon_view = false;  // has a child of class SHELLDLL_DefView
};

/// The classic layout's parent: the first WorkerW after the first window holding the icon
/// view, as an index into `z_order`; none when either is missing.
std::optional<std::size_t> classic_parent(const std::vector<TopWindow>& z_order);

/// Whether LUMEIRA_LAYERED forces layered sky windows: only the exact value "1" does.
bool layered_forced(const std::optional<std::string>& value);

/// Layered windows are needed in the raised layout and used elsewhere when forced.
bool layered_mode(std::string_view layer_kind, bool forced);

/// A child's place in its parent's client coordinates.
struct ChildBox {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const ChildBox&) const = default;
};

/// The box for a screen whose corners (left, top) and (right, bottom) were mapped into the
/// parent: in a mirrored parent the mapped left lies right of the mapped right, so the box
/// starts at the smaller of each pair and spans their distance.
ChildBox child_box(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

}  // namespace lumeira::wallpaper
