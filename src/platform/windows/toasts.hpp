#pragma once
// Prayer notifications on Windows: scheduled toasts through the Windows Runtime, sent with the
// package's identity when there is one and under the direct copy's application identifier
// otherwise (the installer puts it on the Start-menu shortcut).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adhan/notifier.hpp"

namespace lumeira::platform::windows {

/// The toast document of `notification` as the Windows Runtime's XML parser gets it.
std::wstring toast_xml(const adhan::Notification& notification);

class ToastNotifier final : public adhan::Notifier {
 public:
  /// `packaged`: the process has a package identity, and notifies as the package.
  explicit ToastNotifier(bool packaged) : packaged_(packaged) {}

  Scheduled replace(const std::vector<adhan::Notification>& notifications) override;
  std::optional<bool> allowed() override;
  std::string_view failure_hint() const override { return "no package identity?"; }
  /// Nothing to take down: a toast's "Stop adhan" button closes the toast itself, and a
  /// reminder left on screen is the user's to dismiss.
  void adhan_stopped() override {}

 private:
  bool packaged_;
};

}  // namespace lumeira::platform::windows
