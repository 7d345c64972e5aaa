#pragma once
// Running the main loop while a WebKit page works, and calling an async function in a page:
// shared by the shell tests and the shell benchmark.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "main_loop.hpp"

namespace lumeira::testing {

/// Calls `body` as the body of an async function in the page and answers its result as
/// text, or "SCRIPT <message>" when the call fails or does not finish within `wait_ms`.
inline std::string call_in_page(WebKitWebView* view, const std::string& body,
                                int wait_ms = 20'000) {
  struct Result {
    bool done = false;
    std::string text = "SCRIPT no answer";
  };
  // Kept alive until the answer comes, even when the wait gives up first.
  auto* result = new Result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), res, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          r->text = text;
          g_free(text);
          g_object_unref(value);
        } else {
          r->text = std::string("SCRIPT ") + (error ? error->message : "failed");
          if (error) g_error_free(error);
        }
        r->done = true;
      },
      result);
  if (!spin_until([&] { return result->done; }, wait_ms)) return result->text;
  std::string text = std::move(result->text);
  delete result;
  return text;
}

}  // namespace lumeira::testing
