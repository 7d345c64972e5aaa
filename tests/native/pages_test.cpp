#include "web/pages.hpp"

#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "endpoints.hpp"
#include "web/assets.hpp"
#include "web/bridge.hpp"
#include "web/serve.hpp"

namespace {

using lumeira::web::path_from_url;

TEST(Pages, AddressesRoundTrip) {
  EXPECT_EQ(lumeira::web::url_for("desktop/settings.html"),
            "lumeira://app/desktop/settings.html");
  EXPECT_EQ(path_from_url("lumeira://app/desktop/settings.html"), "desktop/settings.html");
  EXPECT_EQ(path_from_url("lumeira://app/desktop/feedback.html?report"), "desktop/feedback.html");
  EXPECT_EQ(path_from_url("lumeira://app/sky/index.js#x"), "sky/index.js");
}

// Each URL breaks one rule: another scheme or host (including the prefix-sharing "appx"), an empty
// path, a folder, a doubled slash, a "." or ".." segment, or a percent-encoded dot that could
// decode into "..".
TEST(Pages, RefusesOtherOriginsAndPathsThatLeaveTheTree) {
  for (const char* url :
       {"https://app/desktop/a.html", "lumeira://other/desktop/a.html", "lumeira://app",
        "lumeira://app/", "lumeira://app//etc/passwd", "lumeira://app/desktop/../../etc/passwd",
        "lumeira://app/desktop/./a.html", "lumeira://app/desktop/", "lumeira://app/desktop//a.html",
        "lumeira://app/desktop/%2e%2e/a", "lumeira://appx/desktop/a.html"}) {
    EXPECT_FALSE(path_from_url(url).has_value()) << url;
  }
}

// The policy must allow only the page's own origin for scripts and the other resources, and must
// never contain any "unsafe-" keyword.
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
  // The connect-src text is taken as everything after the last "; ", so this only works while it
  // stays the final directive.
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
  // A data: frame sends the origin "null", which must not pass even though the page itself is
  // ours.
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
  // A request that read_call accepts; each case below changes a single field, so a refusal points
  // at that field alone.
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
  // Refusals are ordered by kind: 404 for a bad command name, 405 for any method but POST, 403 for
  // a missing caller, a foreign page or origin, and 400 for a body that is unreadable or not
  // strict JSON. A duplicated key and nesting 100 levels deep both count as not JSON.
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
      // std::get throws when read_call refused, so an unexpected refusal fails the test here.
      const auto& call = std::get<Call>(read);
      EXPECT_EQ(call.name, "settings_set");
      EXPECT_EQ(call.label, "settings");
      // The arguments come back parsed; dump() prints them compactly, so the spacing of the sent
      // body does not matter.
      EXPECT_EQ(call.args.dump(), R"({"patch":{"cityId":1}})");
      // A JSON call carries no raw body; only other content types keep one.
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

namespace {

using lumeira::web::Navigation;
using lumeira::web::navigation_for;

// followed tells a link the user followed from a jump a script made. Our own pages load either
// way, while web addresses open in the browser only when followed. Every other scheme is refused,
// and so is an uppercase "HTTPS", because the scheme check is case-sensitive.
TEST(Pages, NavigationStaysInOurOriginAndWebLinksGoToTheBrowser) {
  struct Case {
    const char* url;
    bool followed;
    Navigation expected;
  };
  const Case cases[] = {
      {"lumeira://app/desktop/settings.html", false, Navigation::load},
      {"lumeira://app/desktop/feedback.html?report", true, Navigation::load},
      {"https://lumeira.app/download", true, Navigation::open_in_browser},
      {"http://example.org/", true, Navigation::open_in_browser},
      // A script's own jump to the web opens nothing.
      {"https://lumeira.app/download", false, Navigation::refuse},
      {"lumeira://application/x", true, Navigation::refuse},
      {"lumeira://app", true, Navigation::refuse},
      {"data:text/html,<p>x", true, Navigation::refuse},
      {"file:///C:/Windows/win.ini", true, Navigation::refuse},
      {"javascript:alert(1)", true, Navigation::refuse},
      {"ms-settings:startupapps", true, Navigation::refuse},
      {"HTTPS://example.org/", true, Navigation::refuse},
      {"", false, Navigation::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_for(c.url, c.followed), c.expected) << c.url;
}

}  // namespace

namespace {

using lumeira::web::Response;

// Returns "(none)" when the header is absent, so a missing header shows up as a readable mismatch.
std::string header(const Response& response, std::string_view name) {
  for (const auto& [n, value] : lumeira::web::response_headers(response)) {
    if (n == name) return value;
  }
  return "(none)";
}

TEST(Scheme, PagesComeFromTheExecutableWithThePolicy) {
  // The query and fragment are dropped before the asset lookup, so the body must equal the stored
  // settings page byte for byte.
  const auto page = lumeira::web::page_response("lumeira://app/desktop/settings.html?page=about#x");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.page);
  EXPECT_EQ(page.body, *lumeira::web::read_asset("desktop/settings.html"));
  EXPECT_EQ(header(page, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(page, "Content-Security-Policy"), lumeira::web::content_security_policy());
  EXPECT_EQ(header(page, "Cache-Control"), "no-cache");
  // The content type follows the file's extension, here a .woff2 font.
  EXPECT_EQ(
      header(lumeira::web::page_response("lumeira://app/fonts/plex-sans-latin-400-normal.woff2"),
             "Content-Type"),
      "font/woff2");

  struct Missing {
    const char* url;
    const char* text;
  };
  // An unknown page and an address outside the tree give different 404 texts. No error response
  // carries the policy, and each is marked no-store, while real pages are only no-cache.
  for (const auto& [url, text] :
       {Missing{"lumeira://app/desktop/nothing.html", "no such page"},
        Missing{"lumeira://app/desktop/../../secret", "not a page of this application"},
        Missing{"lumeira://other/desktop/settings.html", "not a page of this application"}}) {
    const auto response = lumeira::web::page_response(url);
    EXPECT_EQ(response.status, 404) << url;
    EXPECT_EQ(response.body, text) << url;
    EXPECT_FALSE(response.page) << url;
    EXPECT_EQ(header(response, "Content-Security-Policy"), "(none)") << url;
    EXPECT_EQ(header(response, "Cache-Control"), "no-store") << url;
  }
}

TEST(Scheme, AnswersAndRefusalsAsTheBridgeSendsThem) {
  // Answer::of gives 200 with the value as compact JSON, and Answer::failure gives 400 with its
  // text as plain text.
  const auto ok =
      lumeira::web::answer_response(lumeira::web::Answer::of(lumeira::Json{{"on", true}}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"on":true})");
  EXPECT_EQ(header(ok, "Content-Type"), "application/json");
  const auto failed = lumeira::web::answer_response(lumeira::web::Answer::failure("size"));
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body, "size");
  EXPECT_EQ(header(failed, "Content-Type"), "text/plain; charset=utf-8");
  const auto refused =
      lumeira::web::refusal_response({403, "command x is not allowed from this page"});
  EXPECT_EQ(refused.status, 403);
  // reason_phrase knows 403 and 405, and a code it does not list, such as 500, falls back to
  // "Error".
  EXPECT_EQ(lumeira::web::reason_phrase(refused.status), "Forbidden");
  EXPECT_EQ(lumeira::web::reason_phrase(405), "Method Not Allowed");
  EXPECT_EQ(lumeira::web::reason_phrase(500), "Error");
  // One block, CRLF between lines and none after the last, as WebView2 takes it.
  EXPECT_EQ(lumeira::web::header_block(failed),
            "Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store");
}

// add_header lowercases names and joins a repeated name's values with ", " in the order they came.
// Values are stored as given, so "%20" is not decoded.
TEST(Bridge, HeadersAreReadInLowerCaseAndRepeatsJoined) {
  std::map<std::string, std::string> headers;
  lumeira::web::add_header(headers, "Content-Type", "application/json");
  lumeira::web::add_header(headers, "X-File-Name", "adhan%20one.mp3");
  lumeira::web::add_header(headers, "ORIGIN", "lumeira://app");
  lumeira::web::add_header(headers, "Accept", "a");
  lumeira::web::add_header(headers, "accept", "b");
  EXPECT_EQ(headers, (std::map<std::string, std::string>{{"accept", "a, b"},
                                                         {"content-type", "application/json"},
                                                         {"origin", "lumeira://app"},
                                                         {"x-file-name", "adhan%20one.mp3"}}));
  // The same request, as the bridge reads it, is a call from our page.
  lumeira::web::BridgeRequest request;
  request.url = "lumeira://app/ipc/settings_get";
  request.method = "POST";
  request.caller = "settings";
  request.page = "lumeira://app/desktop/settings.html";
  request.headers = headers;
  request.body = "{}";
  // Headers gathered through add_header are exactly what read_call expects, mixed-case names
  // included.
  EXPECT_TRUE(std::holds_alternative<lumeira::web::Call>(lumeira::web::read_call(request)));
}

TEST(Bridge, EventsReachThePageBridgeAsAScriptCall) {
  // The call is guarded by "&&", so it does nothing when the page has no __lumeiraEmit. The JSON
  // payload is pasted in as a script argument and must already be valid JSON.
  EXPECT_EQ(
      lumeira::web::event_script("lumeira://settings", R"({"a":"</script>"})"),
      R"(globalThis.__lumeiraEmit&&globalThis.__lumeiraEmit("lumeira://settings",{"a":"</script>"}))");
  // A bare JSON value such as true is passed the same way as an object.
  EXPECT_EQ(lumeira::web::event_script("lumeira://adhan", "true"),
            R"(globalThis.__lumeiraEmit&&globalThis.__lumeiraEmit("lumeira://adhan",true))");
}

}  // namespace
