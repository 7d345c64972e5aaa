#pragma once
// What a request to the application's own scheme is answered with, for every platform's
// webview alike: a stored page with its type and the content security policy, a command's
// answer, or a refusal.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/bridge.hpp"

namespace lumeira::web {

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  /// A stored page, rather than a command's answer or a refusal: it carries the content
  /// security policy, and a webview may keep it while it asks again.
  bool page = false;
};

/// The HTTP reason phrase of the statuses this scheme answers with.
std::string_view reason_phrase(int status);

/// The stored file an address of our origin names, or 404 with a text saying why not.
/// Command addresses are the bridge's (is_bridge_url) and never reach here.
Response page_response(std::string_view url);
/// A command's answer: its JSON with 200, or its error text with 400.
Response answer_response(const Answer& answer);
/// A request that is not a call (read_call's refusal).
Response refusal_response(const Refusal& refusal);

/// The headers a response carries besides its status: Content-Type, then the content
/// security policy on pages, then Cache-Control.
std::vector<std::pair<std::string, std::string>> response_headers(const Response& response);
/// The same as one block, "Name: value" lines joined by CRLF, as some webviews take them.
std::string header_block(const Response& response);

}  // namespace lumeira::web
