#pragma once
// FOR THE LEAD: the Session members whose Windows parts are built on other branches (the
// sky windows and the desktop layer, the shell watch and the pause facts, the tray icon and
// the flyout's screens, the single-instance rule) or in a later issue (the adhan's sound, the
// notifications, the location). Each says so through the log or an error rather than
// pretending to work. Replace this file, and the base class of WindowsSession in
// session.cpp, with the real parts when merging.

#include <memory>
#include <string_view>

#include "platform/platform.hpp"

namespace lumeira::platform::windows {

inline constexpr std::string_view NOT_YET = "not available on this build yet";

class PendingSession : public Session {
 public:
  PendingSession();
  ~PendingSession() override;

  void place_wallpapers(WallpaperHooks hooks) override;
  void start_sky_watch() override {}
  void restore_desktop_picture() override {}
  void request_placement(std::chrono::milliseconds) override {}
  std::optional<std::string> start_shell_watch(
      std::function<void(pause::ShellEvent)> raise) override;
  std::string_view shell_word() const override { return "shell"; }
  pause::DesktopFacts& desktop_facts() override;
  std::shared_ptr<tray::TrayIcon> create_tray_icon(tray::IconHandlers handlers) override;
  std::vector<tray::FlyoutScreen> flyout_screens() override { return {}; }
  adhan::Sound& sound() override;
  adhan::Notifier& notifier(std::function<void(std::string_view argument)> activate) override;
  system::Locator& locator() override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace lumeira::platform::windows
