#include "tray/tray.hpp"

namespace lumeira::tray {

MenuState menu_state(const settings::Settings& settings, std::int64_t now_ms, bool adhan_playing) {
  return MenuState{settings.showPrayerTimes,
                   settings.muteUntilMs.has_value() && now_ms < *settings.muteUntilMs,
                   adhan_playing};
}

std::vector<MenuItem> build_menu(const Labels& labels, const MenuState& state) {
  using Kind = MenuItem::Kind;
  std::vector<MenuItem> items;
  if (state.adhan_playing) {
    items.push_back({Kind::item, "stop", labels.stop_adhan});
    items.push_back({Kind::separator, "", ""});
  }
  items.push_back({Kind::item, "open", labels.open});
  if (state.show_mute) items.push_back({Kind::check, "mute", labels.mute, state.muted});
  items.push_back({Kind::item, "settings", labels.settings});
  items.push_back({Kind::item, "feedback", labels.feedback});
  items.push_back({Kind::separator, "", ""});
  items.push_back({Kind::item, "quit", labels.quit});
  return items;
}

Labels TrayState::labels() const {
  std::lock_guard guard(labels_lock_);
  return labels_;
}

void TrayState::set_labels(Labels labels) {
  std::lock_guard guard(labels_lock_);
  labels_ = std::move(labels);
}

std::shared_ptr<TrayIcon> TrayState::icon() const {
  std::lock_guard guard(icon_lock_);
  return icon_;
}

void TrayState::set_icon(std::shared_ptr<TrayIcon> icon) {
  std::lock_guard guard(icon_lock_);
  icon_ = std::move(icon);
}

}  // namespace lumeira::tray
