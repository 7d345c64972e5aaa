// See pending.hpp.
#include "platform/windows/pending.hpp"

#include "log/log.hpp"
#include "platform/windows/sound.hpp"

namespace lumeira::platform::windows {
namespace {

std::string not_yet(std::string_view what) {
  return std::string(what) + " " + std::string(NOT_YET);
}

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

}  // namespace

struct LaterParts::Parts {
  MediaEngineSound sound;
  PendingNotifier notifier;
  PendingLocator locator;
};

LaterParts::LaterParts() : parts_(std::make_unique<Parts>()) {}
LaterParts::~LaterParts() = default;

adhan::Sound& LaterParts::sound() { return parts_->sound; }

adhan::Notifier& LaterParts::notifier(std::function<void(std::string_view)>) {
  return parts_->notifier;
}

system::Locator& LaterParts::locator() { return parts_->locator; }

}  // namespace lumeira::platform::windows
