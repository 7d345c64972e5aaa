#pragma once
// Serves the stored pages to WebKit under the application's own scheme, and hands the
// command calls posted to it to the bridge.

#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace lumeira::platform {

/// Receives a request to the command bridge (lumeira://app/ipc/...).
using CommandRequest = std::function<void(WebKitURISchemeRequest* request)>;

/// Registers lumeira:// on the context as a secure scheme answered from the stored files,
/// with the content security policy on every page response. Command calls go to
/// `commands`, which must outlive the context.
void register_page_scheme(WebKitWebContext* context, CommandRequest* commands);

/// Finishes a request with a body.
void finish_request(WebKitURISchemeRequest* request, std::string body, std::string_view type,
                    int status, bool page);

}  // namespace lumeira::platform
