// The position from GeoClue 2, against a GeoClue of python3-dbusmock (geoclue_mock.py) on a
// private bus standing for the system bus.

#include "platform/linux/geoclue.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "main_loop.hpp"
#include "mock_notifications.hpp"
#include "platform/linux/glib_ptr.hpp"

namespace lumeira::platform {
namespace {

using namespace std::chrono_literals;
using testing::PYTHON;
using testing::spin_until;

constexpr const char* GEOCLUE = "org.freedesktop.GeoClue2";
constexpr const char* FIRST_CLIENT = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* CLIENT = "org.freedesktop.GeoClue2.Client";

// What the mock's clients do when started: see geoclue_mock.py.
struct Service {
  std::string answer = "allow";
  double latitude = 0;
  double longitude = 0;
};

class GeoClueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = testing::unusable(); !why.empty()) GTEST_SKIP() << why;
    bus_.start();
    ASSERT_FALSE(bus_.address().empty());
  }
  void TearDown() override {
    if (mock_) {
      g_subprocess_send_signal(mock_.get(), SIGTERM);
      g_subprocess_wait(mock_.get(), nullptr, nullptr);
    }
  }

  void start_service(const Service& service) {
    ObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", bus_.address().c_str(),
                                 TRUE);
    const std::string parameters = Json{
        {"answer", service.answer},
        {"latitude", service.latitude},
        {"longitude",
         service.longitude}}.dump();
    const std::string templ = std::string(LUMEIRA_SOURCE_DIR) + "/tests/native/geoclue_mock.py";
    const char* argv[] = {PYTHON,       "-m",          "dbusmock",     "--system",
                          "--template", templ.c_str(), "--parameters", parameters.c_str(),
                          nullptr};
    ErrorSlot error;
    mock_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
    ASSERT_TRUE(mock_) << error.message();
    ASSERT_TRUE(spin_until([this] { return bus_.owned(GEOCLUE); }, 15'000))
        << "the GeoClue mock did not start";
  }

  GeoClueLocator locator(std::chrono::milliseconds limit = 30s) {
    return GeoClueLocator({bus_.address(), limit});
  }

  // A property of the mock's first client, as GVariant text.
  std::string client_property(const char* name) const {
    ErrorSlot error;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus_.connection(), GEOCLUE, FIRST_CLIENT, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", CLIENT, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, error.out()));
    if (!reply) return error.message();
    VariantPtr value(g_variant_get_child_value(reply.get(), 0));
    VariantPtr inner(g_variant_get_variant(value.get()));
    return CharPtr(g_variant_print(inner.get(), TRUE)).get();
  }

  testing::PrivateBus bus_;
  ObjectPtr<GSubprocess> mock_;
};

std::string error_of(const system::Located& located) {
  if (const auto* text = std::get_if<std::string>(&located)) return *text;
  const auto& p = std::get<system::Position>(located);
  return "a position: " + std::to_string(p.latitude) + ", " + std::to_string(p.longitude);
}

// The client says who asks and how closely before it starts, and is stopped afterwards.
TEST_F(GeoClueTest, AnAllowedClientAnswersThePosition) {
  start_service({"allow", 21.4225, 39.8262});
  auto geoclue = locator();
  const auto located = geoclue.locate();
  ASSERT_TRUE(std::holds_alternative<system::Position>(located)) << error_of(located);
  EXPECT_EQ(std::get<system::Position>(located).latitude, 21.4225);
  EXPECT_EQ(std::get<system::Position>(located).longitude, 39.8262);
  EXPECT_EQ(client_property("DesktopId"), "'com.lumeira.app'");
  EXPECT_EQ(client_property("RequestedAccuracyLevel"), "uint32 4");
  EXPECT_EQ(client_property("Active"), "false");
}

TEST_F(GeoClueTest, FailuresAnswerTheirText) {
  struct Case {
    const char* name;
    std::optional<Service> service;  // none: no GeoClue on the bus
    std::chrono::milliseconds limit;
    std::string error;  // empty: any text but "denied"
  };
  const std::vector<Case> cases = {
      {"refused at start", Service{"deny"}, 30s, "denied"},
      {"taken back while waiting", Service{"revoke"}, 30s, "denied"},
      {"no position in time", Service{"silent"}, 1s,
       "the location service gave no position within 1 second"},
      {"not on Earth", Service{"allow", 200, 10}, 30s,
       "the location service gave a position that is not on Earth"},
      {"no service", std::nullopt, 30s, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.service) start_service(*c.service);
    auto geoclue = locator(c.limit);
    const auto located = geoclue.locate();
    ASSERT_TRUE(std::holds_alternative<std::string>(located)) << error_of(located);
    const auto& text = std::get<std::string>(located);
    if (c.error.empty()) {
      // The bus's own words, without GDBus's encoding of the error's name.
      EXPECT_NE(text.find(GEOCLUE), std::string::npos) << text;
      EXPECT_EQ(text.find("GDBus.Error"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.error);
    }
    TearDown();
    mock_.reset();
    ASSERT_TRUE(spin_until([this] { return !bus_.owned(GEOCLUE); }));
  }
}

// Two locates at once are two clients of the service, each with its answer.
TEST_F(GeoClueTest, LocatesOverlap) {
  start_service({"allow", -33.8688, 151.2093});
  auto geoclue = locator();
  auto first = std::async(std::launch::async, [&] { return geoclue.locate(); });
  auto second = std::async(std::launch::async, [&] { return geoclue.locate(); });
  for (auto* result : {&first, &second}) {
    const auto located = result->get();
    ASSERT_TRUE(std::holds_alternative<system::Position>(located)) << error_of(located);
    EXPECT_EQ(std::get<system::Position>(located).latitude, -33.8688);
  }
}

// Closing ends a wait under way at once rather than at its limit, and refuses later ones.
TEST_F(GeoClueTest, CloseEndsTheWait) {
  start_service({"silent"});
  auto geoclue = locator(60s);
  auto waiting = std::async(std::launch::async, [&] { return geoclue.locate(); });
  ASSERT_TRUE(spin_until([this] { return client_property("Active") == "true"; }));
  geoclue.close();
  ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
  const auto located = waiting.get();
  ASSERT_TRUE(std::holds_alternative<std::string>(located));
  EXPECT_NE(std::get<std::string>(located), "denied");
  EXPECT_EQ(error_of(geoclue.locate()), std::get<std::string>(located));
}

}  // namespace
}  // namespace lumeira::platform
