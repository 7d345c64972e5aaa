/*
 * Builds the tray menu from the labels and a MenuState derived from settings. Each TrayState
 * accessor holds only that field's mutex and returns a copy. Reading two fields therefore gives no
 * consistent pair.
 */
#include "tray/tray.hpp"

namespace lumeira::tray {

MenuState menu_state(const settings::Settings& settings, std::int64_t now_ms, bool adhan_playing) {
  // Mute shows only with prayer times. Muted holds strictly before muteUntilMs, so at that exact
  // moment it has already ended.
  return MenuState{settings.showPrayerTimes,
                   settings.muteUntilMs.has_value() && now_ms < *settings.muteUntilMs,
                   adhan_playing};
}

std::vector<MenuItem> build_menu(const Labels& labels, const MenuState& state) {
  using Kind = MenuItem::Kind;
  std::vector<MenuItem> items;
  // While the adhan plays, Stop is first, so it is the easiest item to reach.
  if (state.adhan_playing) {
    items.push_back({Kind::item, "stop", labels.stop_adhan});
    items.push_back({Kind::separator, "", ""});
  }
  items.push_back({Kind::item, "open", labels.open});
  // The check mark reflects whether the mute is still running now.
  if (state.show_mute) items.push_back({Kind::check, "mute", labels.mute, state.muted});
  items.push_back({Kind::item, "settings", labels.settings});
  items.push_back({Kind::item, "feedback", labels.feedback});
  items.push_back({Kind::separator, "", ""});
  items.push_back({Kind::item, "quit", labels.quit});
  return items;
}

Labels TrayState::labels() const {
  std::lock_guard guard(labels_lock_);
  // Returns a copy so the caller never holds the lock while using the labels.
  return labels_;
}

void TrayState::set_labels(Labels labels) {
  std::lock_guard guard(labels_lock_);
  labels_ = std::move(labels);
}

std::shared_ptr<TrayIcon> TrayState::icon() const {
  std::lock_guard guard(icon_lock_);
  // The shared_ptr copy keeps the icon alive even if set_icon replaces it meanwhile.
  return icon_;
}

void TrayState::set_icon(std::shared_ptr<TrayIcon> icon) {
  std::lock_guard guard(icon_lock_);
  icon_ = std::move(icon);
}

double TrayState::flyout_height() const {
  std::lock_guard guard(height_lock_);
  return flyout_height_;
}

void TrayState::set_flyout_height(double height) {
  std::lock_guard guard(height_lock_);
  flyout_height_ = height;
}

std::optional<IconRect> TrayState::icon_rect() const {
  std::lock_guard guard(rect_lock_);
  return icon_rect_;
}

void TrayState::set_icon_rect(std::optional<IconRect> rect) {
  std::lock_guard guard(rect_lock_);
  icon_rect_ = rect;
}

std::optional<std::int64_t> TrayState::last_hidden() const {
  std::lock_guard guard(hidden_lock_);
  return last_hidden_;
}

void TrayState::set_last_hidden(std::int64_t at_ms) {
  std::lock_guard guard(hidden_lock_);
  // It takes a plain value, so once set this time never goes back to none through this class.
  last_hidden_ = at_ms;
}

std::optional<std::int64_t> TrayState::last_shown() const {
  std::lock_guard guard(shown_lock_);
  return last_shown_;
}

void TrayState::set_last_shown(std::int64_t at_ms) {
  std::lock_guard guard(shown_lock_);
  // Like last_hidden, it stays set after its first value.
  last_shown_ = at_ms;
}

}  // namespace lumeira::tray
