#pragma once
// Serves the stored pages to WebKit under the application's own scheme, and hands the
// command calls posted to it to the bridge.

#include <functional>
#include <string>
#include <string_view>

#include "web/serve.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace lumeira::platform {

/// Receives a request to the command bridge (lumeira://app/ipc/...).
using CommandRequest = std::function<void(WebKitURISchemeRequest* request)>;

/// Registers lumeira:// on the context as a secure scheme answered from the stored files,
/// with the content security policy on every page response. Command calls go to
/// `commands`, which must outlive the context.
void register_page_scheme(WebKitWebContext* context, CommandRequest* commands);

/// Finishes a request with its answer.
void finish_request(WebKitURISchemeRequest* request, web::Response response);

}  // namespace lumeira::platform
