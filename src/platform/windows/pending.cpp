// See pending.hpp.
#include "platform/windows/pending.hpp"

#include "log/log.hpp"
#include "platform/windows/geolocator.hpp"
#include "platform/windows/system.hpp"
#include "platform/windows/toasts.hpp"

namespace lumeira::platform::windows {
namespace {

std::string not_yet(std::string_view what) {
  return std::string(what) + " " + std::string(NOT_YET);
}

class PendingSound final : public adhan::Sound {
 public:
  std::variant<std::unique_ptr<adhan::Playback>, std::string> play(const std::filesystem::path&,
                                                                   Ended) override {
    // This always returns the error text "the adhan's sound is not available on this build yet"
    // and never starts playback.
    return not_yet("the adhan's sound is");
  }
};

}  // namespace

struct LaterParts::Parts {
  PendingSound sound;
  // The notifier is built knowing whether the process has a package identity.
  ToastNotifier notifier{has_package_identity()};
  Geolocator locator;
};

// Parts is defined only in this file, so the header needs none of these types. All three parts are
// built here, when LaterParts is constructed.
LaterParts::LaterParts() : parts_(std::make_unique<Parts>()) {}
LaterParts::~LaterParts() = default;

adhan::Sound& LaterParts::sound() { return parts_->sound; }

// The activation callback is ignored, and every call returns the same notifier.
adhan::Notifier& LaterParts::notifier(std::function<void(std::string_view)>) {
  return parts_->notifier;
}

system::Locator& LaterParts::locator() { return parts_->locator; }

}  // namespace lumeira::platform::windows
