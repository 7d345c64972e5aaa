#include "web/pages.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "endpoints.hpp"
#include "web/bridge.hpp"

namespace {

using lumeira::web::path_from_url;

TEST(Pages, AddressesRoundTrip) {
  EXPECT_EQ(lumeira::web::url_for("desktop/settings.html"),
            "lumeira://app/desktop/settings.html");
  EXPECT_EQ(path_from_url("lumeira://app/desktop/settings.html"), "desktop/settings.html");
  EXPECT_EQ(path_from_url("lumeira://app/desktop/feedback.html?report"), "desktop/feedback.html");
  EXPECT_EQ(path_from_url("lumeira://app/sky/index.js#x"), "sky/index.js");
}

TEST(Pages, RefusesOtherOriginsAndPathsThatLeaveTheTree) {
  for (const char* url :
       {"https://app/desktop/a.html", "lumeira://other/desktop/a.html", "lumeira://app",
        "lumeira://app/", "lumeira://app//etc/passwd", "lumeira://app/desktop/../../etc/passwd",
        "lumeira://app/desktop/./a.html", "lumeira://app/desktop/", "lumeira://app/desktop//a.html",
        "lumeira://app/desktop/%2e%2e/a", "lumeira://appx/desktop/a.html"}) {
    EXPECT_FALSE(path_from_url(url).has_value()) << url;
  }
}

TEST(Pages, PolicyKeepsPagesToTheirOwnOrigin) {
  const auto csp = lumeira::web::content_security_policy();
  EXPECT_NE(csp.find("default-src 'self'"), std::string_view::npos);
  EXPECT_NE(csp.find("script-src 'self';"), std::string_view::npos);
  EXPECT_EQ(csp.find("unsafe"), std::string_view::npos);
  for (const char* directive : {"style-src 'self';", "font-src 'self';",
                                "img-src 'self' data: blob:;", "media-src 'self' blob:;"})
    EXPECT_NE(csp.find(directive), std::string_view::npos) << directive;
}

TEST(Pages, PolicyConnectsOnlyToTheConfiguredOrigins) {
  // The last directive, so that nothing after it can widen it.
  const std::string csp(lumeira::web::content_security_policy());
  const auto connect = csp.substr(csp.rfind("; ") + 2);
  EXPECT_EQ(connect, "connect-src 'self' lumeira: " + std::string(lumeira::web::CAPTURE_HOST) +
                         " " + std::string(lumeira::web::SITE));
  EXPECT_TRUE(lumeira::web::CAPTURE_HOST.starts_with("http"));
  EXPECT_FALSE(lumeira::web::SITE.ends_with("/"));
}

}  // namespace

namespace {

TEST(Pages, CommandAddressesAndTheBridgeAccessCheck) {
  using lumeira::web::bridge_allowed;
  using lumeira::web::command_from_url;
  EXPECT_EQ(command_from_url("lumeira://app/ipc/settings_get"), "settings_get");
  for (const char* url : {"lumeira://app/ipc/", "lumeira://app/ipc/a/b", "lumeira://app/ipc/a?x",
                          "lumeira://app/ipc/%73ettings_get", "lumeira://app/desktop/ipc/a",
                          "https://app/ipc/a", "lumeira://appx/ipc/a"})
    EXPECT_FALSE(command_from_url(url)) << url;

  EXPECT_TRUE(bridge_allowed("lumeira://app/desktop/settings.html", std::nullopt));
  EXPECT_TRUE(bridge_allowed("lumeira://app/desktop/settings.html", "lumeira://app"));
  EXPECT_FALSE(bridge_allowed("lumeira://app/desktop/settings.html", "null"));  // a data: frame
  EXPECT_FALSE(bridge_allowed("lumeira://app/desktop/settings.html", "http://127.0.0.1:8000"));
  for (const char* page : {"data:text/html,<p>x", "http://127.0.0.1:8000/", "about:blank",
                           "lumeira://application/x", "lumeira://app", ""})
    EXPECT_FALSE(bridge_allowed(page, std::nullopt)) << page;
}

}  // namespace

namespace {

using lumeira::web::BridgeRequest;
using lumeira::web::Call;
using lumeira::web::Refusal;

// A request as our own Settings page makes it, changed by each case.
BridgeRequest from_settings(std::string body = "{}") {
  BridgeRequest r;
  r.url = "lumeira://app/ipc/settings_set";
  r.method = "POST";
  r.caller = "settings";
  r.page = "lumeira://app/desktop/settings.html";
  r.headers = {{"content-type", "application/json"}};
  r.body = std::move(body);
  return r;
}

TEST(Bridge, RequestsBecomeCallsOnlyFromOurPages) {
  struct Case {
    const char* name;
    BridgeRequest request;
    std::optional<Refusal> refused;
  };
  auto with = [](auto change) {
    auto r = from_settings();
    change(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"a call", from_settings(R"({"patch": {"cityId": 1}})"), std::nullopt},
      {"not a plain command name", with([](auto& r) { r.url = "lumeira://app/ipc/a%20b"; }),
       Refusal{404, "no such command"}},
      {"fetched, not posted", with([](auto& r) { r.method = "GET"; }),
       Refusal{405, "commands are posted"}},
      {"a view that is not ours", with([](auto& r) { r.caller.clear(); }),
       Refusal{403, "command settings_set is not allowed from this page"}},
      {"one of ours gone elsewhere", with([](auto& r) { r.page = "https://example.org/"; }),
       Refusal{403, "command settings_set is not allowed from this page"}},
      {"a frame of another origin", with([](auto& r) { r.headers["origin"] = "null"; }),
       Refusal{403, "command settings_set is not allowed from this page"}},
      {"an unreadable body", with([](auto& r) { r.body.reset(); }),
       Refusal{400, "command settings_set: unreadable body"}},
      {"arguments that are not JSON", from_settings("{"),
       Refusal{400, "command settings_set: arguments are not JSON"}},
      {"a key given twice", from_settings(R"({"patch": 1, "patch": 2})"),
       Refusal{400, "command settings_set: arguments are not JSON"}},
      {"nested past the bound", from_settings(std::string(100, '[') + std::string(100, ']')),
       Refusal{400, "command settings_set: arguments are not JSON"}},
  };
  for (const auto& c : cases) {
    const auto read = lumeira::web::read_call(c.request);
    if (c.refused) {
      const auto* refusal = std::get_if<Refusal>(&read);
      ASSERT_TRUE(refusal) << c.name;
      EXPECT_EQ(refusal->status, c.refused->status) << c.name;
      EXPECT_EQ(refusal->text, c.refused->text) << c.name;
    } else {
      const auto& call = std::get<Call>(read);
      EXPECT_EQ(call.name, "settings_set");
      EXPECT_EQ(call.label, "settings");
      EXPECT_EQ(call.args.dump(), R"({"patch":{"cityId":1}})");
      EXPECT_FALSE(call.body);
    }
  }
  // Anything but JSON arrives as a raw body with its headers, for uploads.
  auto upload = from_settings("\x01\x02 sound");
  upload.url = "lumeira://app/ipc/adhan_upload";
  upload.headers = {{"content-type", "audio/mpeg"}, {"x-file-name", "adhan.mp3"}};
  const auto call = std::get<Call>(lumeira::web::read_call(upload));
  ASSERT_TRUE(call.body);
  EXPECT_EQ(call.body->bytes, "\x01\x02 sound");
  EXPECT_EQ(call.body->headers.at("x-file-name"), "adhan.mp3");
  EXPECT_TRUE(lumeira::web::is_bridge_url("lumeira://app/ipc/x"));
  EXPECT_FALSE(lumeira::web::is_bridge_url("lumeira://app/desktop/ipc/x"));
}

}  // namespace
