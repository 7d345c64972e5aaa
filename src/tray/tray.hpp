#pragma once
// The tray icon's words and menu: the labels the primary wallpaper page sends in the user's
// language, and the menu built from them and the application's state. The icon itself is
// made by the platform; this unit only decides what it shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace lumeira::tray {

/// The menu's words, English until the wallpaper page sends the user's.
struct Labels {
  std::string open = "Open Lumeira";
  std::string mute = "Mute for today";
  std::string settings = "Settings\u2026";
  std::string feedback = "Send Feedback\u2026";
  std::string quit = "Quit Lumeira";
  std::string stop_adhan = "Stop adhan";
  bool operator==(const Labels&) const = default;
};

struct MenuItem {
  enum class Kind { item, check, separator };
  Kind kind = Kind::item;
  std::string id;  // what the menu handler receives; empty for a separator
  std::string label;
  bool checked = false;
  bool operator==(const MenuItem&) const = default;
};

/// What the menu shows besides its words, worked out each time it is built.
struct MenuState {
  bool show_mute = false;
  bool muted = false;
  bool adhan_playing = false;
};

MenuState menu_state(const settings::Settings& settings, std::int64_t now_ms, bool adhan_playing);

/// The menu, in order: Stop adhan and a separator while the adhan plays; Open; the Mute
/// check item when prayer times show; Settings; Feedback; a separator; Quit.
std::vector<MenuItem> build_menu(const Labels& labels, const MenuState& state);

/// The icon's place on screen, in physical pixels. A host that gives only the point of a
/// click gives a rectangle of no size there.
struct IconRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const IconRect&) const = default;
};

/// What the icon's clicks ask of the application, on the user-interface thread.
struct IconHandlers {
  /// A left click (on its release), with the icon's rectangle when the host tells it.
  std::function<void(std::optional<IconRect>)> activate;
  /// A menu item chosen, by its id.
  std::function<void(const std::string& id)> menu_item;
};

/// The icon in the panel, as the platform makes it. Called on the user-interface thread.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_menu(const std::vector<MenuItem>& items) = 0;
  /// The icon's rectangle now, when the host tells it (none before any click on hosts that
  /// only give a click's point).
  virtual std::optional<IconRect> rectangle() = 0;
};

/// The tray's shared state. Each field has its own lock, held only while reading or
/// replacing it.
class TrayState {
 public:
  Labels labels() const;
  void set_labels(Labels labels);
  /// The icon, or none before it is made (or when it could not be).
  std::shared_ptr<TrayIcon> icon() const;
  void set_icon(std::shared_ptr<TrayIcon> icon);

  /// The flyout page's last reported height in logical pixels; 0 until it reports one.
  double flyout_height() const;
  void set_flyout_height(double height);
  /// The icon's last known rectangle, which anchors the flyout.
  std::optional<IconRect> icon_rect() const;
  void set_icon_rect(std::optional<IconRect> rect);
  /// When the flyout was last closed for losing the foreground, and last shown
  /// (milliseconds since the Unix epoch).
  std::optional<std::int64_t> last_hidden() const;
  void set_last_hidden(std::int64_t at_ms);
  std::optional<std::int64_t> last_shown() const;
  void set_last_shown(std::int64_t at_ms);

 private:
  mutable std::mutex labels_lock_;
  Labels labels_;
  mutable std::mutex icon_lock_;
  std::shared_ptr<TrayIcon> icon_;
  mutable std::mutex height_lock_;
  double flyout_height_ = 0;
  mutable std::mutex rect_lock_;
  std::optional<IconRect> icon_rect_;
  mutable std::mutex hidden_lock_;
  std::optional<std::int64_t> last_hidden_;
  mutable std::mutex shown_lock_;
  std::optional<std::int64_t> last_shown_;
};

}  // namespace lumeira::tray
