// FOR THE LEAD: see pending.hpp. Everything here goes when the other branches' parts arrive.
#include "platform/windows/pending.hpp"

#include "log/log.hpp"

namespace lumeira::platform::windows {
namespace {

std::string not_yet(std::string_view what) {
  return std::string(what) + " " + std::string(NOT_YET);
}

class PendingSound final : public adhan::Sound {
 public:
  std::variant<std::unique_ptr<adhan::Playback>, std::string> play(const std::filesystem::path&,
                                                                   Ended) override {
    return not_yet("the adhan's sound is");
  }
};

class PendingNotifier final : public adhan::Notifier {
 public:
  Scheduled replace(const std::vector<adhan::Notification>&) override {
    return {0, not_yet("prayer notifications are")};
  }
  std::optional<bool> allowed() override { return std::nullopt; }
  std::string_view failure_hint() const override { return "no Windows notifications yet"; }
  void adhan_stopped() override {}
};

class PendingLocator final : public system::Locator {
 public:
  system::Located locate() override { return not_yet("the location is"); }
};

// Nothing known: no sky windows to pause, no active window, no battery reading.
class PendingDesktopFacts final : public pause::DesktopFacts {
 public:
  pause::ForegroundFacts foreground() override { return {}; }
  std::vector<pause::MonitorFacts> monitors() override { return {}; }
  std::optional<bool> on_battery() override { return std::nullopt; }
  std::vector<pause::Sky> skies() override { return {}; }
  void set_sky_shown(const std::string&, bool) override {}
};

class PendingTrayIcon final : public tray::TrayIcon {
 public:
  PendingTrayIcon() { log::line(not_yet("tray icon:")); }
  void set_tooltip(const std::string&) override {}
  void set_menu(const std::vector<tray::MenuItem>&) override {}
  std::optional<tray::IconRect> rectangle() override { return std::nullopt; }
};

}  // namespace

struct PendingSession::Parts {
  PendingSound sound;
  PendingNotifier notifier;
  PendingLocator locator;
  PendingDesktopFacts facts;
};

PendingSession::PendingSession() : parts_(std::make_unique<Parts>()) {}
PendingSession::~PendingSession() = default;

void PendingSession::place_wallpapers(WallpaperHooks hooks) {
  if (hooks.log) hooks.log(not_yet("sky windows: the desktop layer is"));
}

std::optional<std::string> PendingSession::start_shell_watch(
    std::function<void(pause::ShellEvent)>) {
  return not_yet("the Windows shell watch is");
}

pause::DesktopFacts& PendingSession::desktop_facts() { return parts_->facts; }

std::shared_ptr<tray::TrayIcon> PendingSession::create_tray_icon(tray::IconHandlers) {
  return std::make_shared<PendingTrayIcon>();
}

adhan::Sound& PendingSession::sound() { return parts_->sound; }

adhan::Notifier& PendingSession::notifier(std::function<void(std::string_view)>) {
  return parts_->notifier;
}

system::Locator& PendingSession::locator() { return parts_->locator; }

}  // namespace lumeira::platform::windows

namespace lumeira::platform {

// One instance per data folder comes with the single-instance branch: until then each launch
// runs alone, and main says why in the log.
InstanceClaim claim_instance(const std::optional<std::filesystem::path>&,
                             const std::vector<std::string>&) {
  InstanceClaim claim;
  claim.outcome = InstanceClaim::Outcome::failed;
  claim.error = windows::NOT_YET;
  claim.error = "the single-instance rule is " + claim.error;
  return claim;
}

}  // namespace lumeira::platform
