#pragma once
// The wallpaper layer's desktop on Linux: GDK's monitors, the way the session allows (the
// X11 desktop layer, the layer-shell background, or the desktop's own picture), and the sky
// windows by label. Lives on the user-interface thread, like every call it answers.

#include <functional>
#include <map>
#include <string>

#include "platform/linux/desktop_picture.hpp"
#include "wallpaper/desktop.hpp"
#include "wallpaper/picture.hpp"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GtkWindow GtkWindow;

namespace lumeira::platform {

inline constexpr char SKY_PAGE[] = "desktop/wallpaper.html";
inline constexpr char SKY_TITLE[] = "Lumeira sky";
// The night colour the page also shows before its first picture: #101626.
inline constexpr double SKY_BACKGROUND[4] = {16 / 255.0, 22 / 255.0, 38 / 255.0, 1.0};
inline constexpr char SKY_BACKGROUND_CSS[] = "#101626";

/// What a sky window is made of; the shell's shared page-window builder makes it.
struct SkyWindowDesign {
  std::string label;
  std::string page = SKY_PAGE;
  std::string title = SKY_TITLE;
  /// Run in the page's main frame before the page's own scripts.
  std::string start_script;
  /// Drawn off screen, for the desktop's picture.
  bool offscreen = false;
};

/// Builds a hidden, unrealised window with a webview loading the requested page, or answers
/// null and puts the reason into `error`.
using SkyWindowMaker = std::function<GtkWindow*(const SkyWindowDesign& design, std::string& error)>;

/// What the sky desktop needs beyond its windows: the way to choose and the desktop picture.
struct SkyDesktopSeams {
  std::function<void(std::string_view)> log;
  /// The class of another program's desktop window (X11), if one is up.
  std::function<std::optional<std::string>()> desktop_program;
  /// XDG_CURRENT_DESKTOP, read at each placement.
  std::function<std::string()> current_desktop;
  /// The desktop picture's seams; its snapshot is the sky desktop's own.
  DesktopPicture::Seams picture;
};

class SkyDesktop : public wallpaper::Desktop {
 public:
  SkyDesktop(GdkDisplay* display, SkyWindowMaker make, SkyDesktopSeams seams = {});
  ~SkyDesktop() override;
  SkyDesktop(const SkyDesktop&) = delete;
  SkyDesktop& operator=(const SkyDesktop&) = delete;

  std::optional<wallpaper::LayerInfo> find_layer() override;
  std::vector<wallpaper::ScreenInfo> screens() override;
  std::optional<wallpaper::Point> primary_position() override;
  std::optional<std::string> create(const std::string& label,
                                    const std::string& start_script) override;
  std::optional<std::string> attach(const std::string& label, std::size_t index,
                                    const wallpaper::ScreenInfo& screen,
                                    const wallpaper::LayerInfo& layer) override;
  void destroy(const std::string& label) override;
  void hide(const std::string& label) override;
  void show(const std::string& label) override;
  wallpaper::SkyState state(const std::string& label) override;
  bool layer_changed() override;

  /// Puts the desktop's own picture back (the sky hidden, Quit).
  void restore_picture() { picture_.restore(); }
  /// A sky paused (covered, asleep) or drawing again.
  void set_paused(const std::string& label, bool paused) { picture_.set_paused(label, paused); }
  DesktopPicture& picture() { return picture_; }

  /// The sky window with this label, or null.
  GtkWindow* window(const std::string& label) const;

 private:
  static void on_destroyed(GtkWindow* window, SkyDesktop* self);
  wallpaper::WayChoice choose() const;
  void snapshot(const std::string& label, std::function<void(cairo_surface_t*)> done);
  GdkDisplay* display_;
  SkyWindowMaker make_;
  SkyDesktopSeams seams_;
  std::map<std::string, GtkWindow*> windows_;
  /// The way of the last placement.
  std::optional<wallpaper::WayChoice> way_;
  DesktopPicture picture_;
};

}  // namespace lumeira::platform
