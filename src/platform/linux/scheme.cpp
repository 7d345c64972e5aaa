#include "platform/linux/scheme.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "web/assets.hpp"
#include "web/bridge.hpp"
#include "web/pages.hpp"

namespace lumeira::platform {
namespace {

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    default:
      return "Error";
  }
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  if (web::is_bridge_url(url)) {
    auto* commands = static_cast<CommandRequest*>(data);
    if (commands != nullptr && *commands) return (*commands)(request);
    return finish_request(request, "no command bridge", "text/plain; charset=utf-8", 404, false);
  }
  const auto path = web::path_from_url(url);
  if (!path) {
    return finish_request(request, "not a page of this application", "text/plain; charset=utf-8",
                          404, false);
  }
  auto body = web::read_asset(*path);
  if (!body)
    return finish_request(request, "no such page", "text/plain; charset=utf-8", 404, false);
  finish_request(request, std::move(*body), web::mime_type(*path), 200, true);
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, std::string body, std::string_view type,
                    int status, bool page) {
  // The bytes move into a GBytes that frees them when WebKit is done.
  auto owned = std::make_unique<std::string>(std::move(body));
  const auto size = owned->size();
  const char* data = owned->data();
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned.release());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason(status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (page) {
    const std::string csp(web::content_security_policy());
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
  } else {
    soup_message_headers_append(headers, "Cache-Control", "no-store");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void register_page_scheme(WebKitWebContext* context, CommandRequest* commands) {
  const std::string scheme(web::SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, commands, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace lumeira::platform
