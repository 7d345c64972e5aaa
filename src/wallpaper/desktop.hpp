#pragma once
// What the wallpaper layer asks of the desktop: the layer behind the icons, the screens, and
// sky windows addressed by label. Every call but ask_for_layer is made on the user-interface
// thread.

#include <optional>
#include <string>
#include <vector>

#include "wallpaper/place.hpp"

namespace lumeira::wallpaper {

/// The layer the sky windows are placed in. `kind` is the word the log shows.
struct LayerInfo {
  std::string kind;
  bool mirrored = false;  // the parent lays its children out right to left
  bool operator==(const LayerInfo&) const = default;
};

/// What became of a placed sky window.
enum class SkyState {
  shown,
  hidden_by_us,  // hidden on purpose (pause, the desktop picture restored)
  unmapped,      // taken off the screen by someone else
  gone,          // no window with that label any more
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  /// Called on the placement's own thread just before find_layer: a desktop whose layer must
  /// be asked for from another program, which may be slow to answer, asks here, so that the
  /// user-interface thread never waits for it.
  virtual void ask_for_layer() {}
  /// The layer behind the desktop icons, or none when this session offers none.
  virtual std::optional<LayerInfo> find_layer() = 0;
  /// The screens in the shell's order.
  virtual std::vector<ScreenInfo> screens() = 0;
  /// The primary screen's top-left corner, or none when no screen is named primary.
  virtual std::optional<Point> primary_position() = 0;

  /// Makes the sky window `label` (hidden, undecorated, never focused) showing the wallpaper
  /// page with `start_script` run before the page's own scripts. Answers an error text.
  virtual std::optional<std::string> create(const std::string& label,
                                            const std::string& start_script) = 0;
  /// Puts the window into the layer covering the screen (the `index`th of the screens just
  /// listed) and shows it. Answers an error text.
  virtual std::optional<std::string> attach(const std::string& label, std::size_t index,
                                            const ScreenInfo& screen, const LayerInfo& layer) = 0;
  /// Destroys the window; a label with no window is skipped.
  virtual void destroy(const std::string& label) = 0;
  /// Hides the window on purpose, so the desktop's own picture shows.
  virtual void hide(const std::string& label) = 0;
  /// Shows a window hidden on purpose again, without activating it.
  virtual void show(const std::string& label) = 0;
  virtual SkyState state(const std::string& label) = 0;
  /// Whether the session now asks for another layer than the one last found (a desktop
  /// program started or ended since): the sky watch places everything again then.
  virtual bool layer_changed() { return false; }
};

}  // namespace lumeira::wallpaper
