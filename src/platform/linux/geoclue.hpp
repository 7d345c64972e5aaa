#pragma once
// The position on Linux, from GeoClue 2 on the system bus (GDBus).
//
// Each locate() is one client of the service, on a connection of its own, with its signals
// handled on a main context of its own in the calling thread: calls that overlap share
// nothing, and none of them touches the user-interface thread. GeoClue asks its agent (the
// desktop's permission prompt) when the client starts, so the whole exchange, prompt
// included, is bounded by one time limit.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "system/location.hpp"

namespace lumeira::platform {

class GeoClueLocator final : public system::Locator {
 public:
  struct Options {
    /// None: the system bus the environment names.
    std::optional<std::string> system_bus_address;
    /// How long one locate() may wait in all, the permission prompt included.
    std::chrono::milliseconds limit = std::chrono::seconds(30);
  };

  GeoClueLocator();
  explicit GeoClueLocator(Options options);
  ~GeoClueLocator() override;
  GeoClueLocator(const GeoClueLocator&) = delete;
  GeoClueLocator& operator=(const GeoClueLocator&) = delete;

  system::Located locate() override;

  /// Ends the waits under way at once and refuses later ones, so that a program on its way
  /// out is not held up by a position nobody will see. Any thread.
  void close();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace lumeira::platform
