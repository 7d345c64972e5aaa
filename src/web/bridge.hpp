#pragma once
// The command bridge's wire: a page posts a command to lumeira://app/ipc/<name> with its
// arguments as a JSON object (or, for an upload, as a raw body), and hears back one JSON
// value or an error text. Which requests are calls at all is decided here, for every
// platform's webview alike.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.hpp"

namespace lumeira::web {

/// A raw request body with its headers (names in lower case), in place of arguments.
struct RawBody {
  std::string bytes;
  std::map<std::string, std::string> headers;
};

struct Call {
  std::string name;
  Json args = Json::object();
  std::string label;  // the calling window
  std::optional<RawBody> body;
};

struct Answer {
  bool ok = true;
  Json value;         // when ok
  std::string error;  // otherwise
  static Answer of(Json value) { return {true, std::move(value), {}}; }
  static Answer failure(std::string text) { return {false, nullptr, std::move(text)}; }
  /// The body sent back to the page: compact JSON, or the error text.
  std::string body() const;
};

/// A request to the bridge as the webview hands it over.
struct BridgeRequest {
  std::string url;
  std::string method;
  /// The label of the window whose view asks; empty when it is none of ours.
  std::string caller;
  /// The address of the page that view shows.
  std::string page;
  /// Header names in lower case.
  std::map<std::string, std::string> headers;
  /// None when the body could not be read.
  std::optional<std::string> body;
};

/// Why a request is not a call: the HTTP status and the text answered.
struct Refusal {
  int status;
  std::string text;
};

/// The largest request body a webview reads: above the largest sound file a page may upload,
/// so that the command itself can answer "size".
inline constexpr std::size_t MAX_BODY_BYTES = 32 * 1024 * 1024 + 1;

/// Adds a request header as the bridge reads them: the name in lower case, and a header
/// given twice as one value, the two joined by ", " (HTTP's rule for repeated fields).
void add_header(std::map<std::string, std::string>& headers, std::string_view name,
                std::string_view value);

/// The script that hands an event to a page's bridge. `payload` is JSON written by this
/// program, so it is a valid script expression; a page without the bridge ignores it.
std::string event_script(std::string_view event, const std::string& payload);

/// Whether an address is the bridge's rather than a page's.
bool is_bridge_url(std::string_view url);

/// The call a request makes, or why it is refused: the command must be named by a plain
/// word, posted, from one of our windows showing one of our pages, and its arguments, when
/// sent as JSON, strict JSON.
std::variant<Call, Refusal> read_call(BridgeRequest request);

}  // namespace lumeira::web
