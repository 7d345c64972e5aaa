/*
 * Serves the application's own URI scheme inside WebKitGTK. register_page_scheme installs answer
 * as the handler, passes the CommandRequest pointer as its user data, and marks the scheme secure
 * and CORS-enabled. answer sends command-bridge URLs to that callback, or a 404 refusal when there
 * is none, and every other URL to the page response. finish_request turns a web::Response into a
 * WebKit response with its body, content type, status and headers.
 */
#include "platform/linux/scheme.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "web/assets.hpp"
#include "web/bridge.hpp"
#include "web/pages.hpp"
#include "web/serve.hpp"

namespace lumeira::platform {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  if (web::is_bridge_url(url)) {
    auto* commands = static_cast<CommandRequest*>(data);
    // Both a null pointer and an empty std::function fall through to the 404. When the callback
    // runs, answer does not finish the request, so the callback must.
    if (commands != nullptr && *commands) return (*commands)(request);
    return finish_request(request, web::refusal_response({404, "no command bridge"}));
  }
  finish_request(request, web::page_response(url));
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, web::Response response) {
  // The bytes move into a GBytes that frees them when WebKit is done.
  auto owned = std::make_unique<std::string>(std::move(response.body));
  const auto size = owned->size();
  const char* data = owned->data();
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned.release());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  const std::string reason(web::reason_phrase(response.status));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status),
                                        reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : web::response_headers(response)) {
    // WebKit sets the type from the response's own field.
    if (name != "Content-Type") soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // These unrefs come only after finish_with_response, so the response, stream and bytes are never
  // released before WebKit receives them.
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void register_page_scheme(WebKitWebContext* context, CommandRequest* commands) {
  const std::string scheme(web::SCHEME);
  // The destroy notify is null, so the context never frees `commands`.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, commands, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace lumeira::platform
