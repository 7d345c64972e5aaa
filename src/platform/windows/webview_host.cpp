/*
 * Shows the application's pages in windows through WebView2. WebViewHost::create loads the loader
 * library from beside the executable, asks it for a browser environment and pumps this thread's
 * messages until the answer comes or a minute passes. WebViewHost::fill checks the page, asks for
 * a controller for a window and returns a PageView at once; when the controller arrives,
 * State::attach sets it up, hooks its events and navigates. Requests to the lumeira scheme are
 * answered by State::answer, either with a served page or with a bridge command handed to the
 * view's dispatch handler. Event handlers reach the shared State only weakly, and PageView's
 * destructor marks it closed, so late events find it gone or closed.
 */
#include "platform/windows/webview_host.hpp"

#include <shellapi.h>
#include <shlwapi.h>

#include <variant>

#include "WebView2.h"
#include "log/log.hpp"
#include "platform/windows/com.hpp"
#include "platform/windows/environment_options.hpp"
#include "platform/windows/page_window.hpp"
#include "platform/windows/text.hpp"
#include "web/pages.hpp"
#include "web/serve.hpp"

namespace lumeira::platform::windows {
namespace {

// How long the runtime may take to make the environment before start-up gives up on it.
constexpr DWORD ENVIRONMENT_WAIT_MS = 60'000;

using CreateEnvironment =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The folder of the running executable, without a trailing separator; empty when the system cannot
// report the path.
std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut off; the buffer then doubles (260,
    // 520, 1040, …) and the call is repeated.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Everything before the last backslash or forward slash.
  return path.substr(0, path.find_last_of(L"\\/"));
}

// The loader ships beside the program (mingw cannot link the SDK's static one). It is
// loaded from there by its full path, never from the search path, and looked up at run
// time so that its absence is a start-up error rather than a refusal to load the program.
std::variant<CreateEnvironment, std::string> load_loader() {
  const std::wstring path = program_folder() + L"\\WebView2Loader.dll";
  // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the system look for the loader's own
  // dependencies in its folder.
  HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader == nullptr) {
    return "WebView2Loader.dll cannot be loaded from beside the program (" + narrow(path) +
           "): " + error_text(GetLastError());
  }
  // Passing through void* turns the untyped procedure address into the typed function pointer.
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) {
    return "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: " +
           error_text(GetLastError());
  }
  return create;  // the loader stays loaded for the life of the process
}

// Adds a hint when no runtime is found, then the system message with the code printed in hex as an
// HRESULT.
std::string environment_error(HRESULT result) {
  std::string text = "CreateCoreWebView2EnvironmentWithOptions failed: ";
  // The loader's answer when it finds no runtime installed.
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    text += "no WebView2 runtime is installed: ";
  return text + error_text(static_cast<unsigned long>(result), true);
}

// A getter that fails gives an empty string, so an unreadable URL or method reads as "".
std::string read_string(const std::function<HRESULT(LPWSTR*)>& get) {
  CoString value;
  if (FAILED(get(value.put()))) return {};
  return narrow(value.str());
}

// A request body, up to the bridge's limit (the command answers "size" past it); none when it
// cannot be read.
std::optional<std::string> read_body(IStream* stream) {
  // A null stream is an empty body, which is present; only a failed read gives none.
  std::string body;
  if (stream == nullptr) return body;
  // Read in 64 KiB chunks from a buffer on the stack.
  char buffer[64 * 1024];
  for (;;) {
    ULONG read = 0;
    const HRESULT result = stream->Read(buffer, sizeof buffer, &read);
    if (FAILED(result)) return std::nullopt;
    body.append(buffer, read);
    // Stops at the end of the stream (no bytes read, or S_FALSE) or once the body passes the
    // limit. The kept body can therefore run up to one chunk past web::MAX_BODY_BYTES, enough for
    // the bridge to see that it is too large.
    if (read == 0 || result == S_FALSE || body.size() > web::MAX_BODY_BYTES) break;
  }
  return body;
}

void open_in_browser(const std::string& url) {
  // Only http and https addresses get here (web::navigation_for): the user's browser opens them.
  ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

// Gathers what the bridge checks: URL, method, every header, body, plus the calling view's label
// and the page it shows.
web::BridgeRequest read_bridge_request(ICoreWebView2WebResourceRequest* request, std::string caller,
                                       std::string page) {
  web::BridgeRequest facts;
  facts.url = read_string([&](LPWSTR* out) { return request->get_Uri(out); });
  facts.method = read_string([&](LPWSTR* out) { return request->get_Method(out); });
  facts.caller = std::move(caller);
  facts.page = std::move(page);
  Com<ICoreWebView2HttpRequestHeaders> headers;
  Com<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (SUCCEEDED(request->get_Headers(headers.put())) && headers &&
      SUCCEEDED(headers->GetIterator(it.put())) && it) {
    BOOL more = FALSE;
    // A header that cannot be read is skipped; the walk goes on while the iterator reports a
    // current header.
    while (SUCCEEDED(it->get_HasCurrentHeader(&more)) && more) {
      CoString name;
      CoString value;
      if (SUCCEEDED(it->GetCurrentHeader(name.put(), value.put()))) {
        web::add_header(facts.headers, narrow(name.str()), narrow(value.str()));
      }
      // A failed step ends the walk, keeping the headers read so far.
      if (FAILED(it->MoveNext(&more)) || !more) break;
    }
  }
  // No body is an empty one; a body that cannot be read is none, which the bridge refuses.
  Com<IStream> content;
  if (SUCCEEDED(request->get_Content(content.put()))) {
    facts.body = read_body(content.get());
  } else {
    facts.body.reset();
  }
  return facts;
}

// Keeps the environment behind a type the header only names.
struct WebViewHost::Environment {
  Com<ICoreWebView2Environment> environment;
};

// Shared between its PageView, which owns it, and the view's callbacks, which hold it weakly; a
// pending bridge answer holds it strongly until it arrives. `closed` is set by PageView's
// destructor, and callbacks test it before acting.
struct PageView::State : std::enable_shared_from_this<PageView::State> {
  HWND window = nullptr;
  std::string label;
  web::PageWindow design;
  ViewHandlers handlers;
  Com<ICoreWebView2Environment> environment;
  Com<ICoreWebView2Controller> controller;
  Com<ICoreWebView2> view;
  // Remembered so that attach can apply it when the controller arrives after set_visible was
  // called.
  bool visible = false;
  bool closed = false;

  void attach(ICoreWebView2Controller* made);
  void answer(ICoreWebView2WebResourceRequestedEventArgs* args);
  void respond(ICoreWebView2WebResourceRequestedEventArgs* args, const web::Response& response);
  void navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  void new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  void process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  // Does nothing until attach has set a controller; attach calls it once itself.
  void fit() {
    if (!controller) return;
    RECT bounds{};
    GetClientRect(window, &bounds);
    controller->put_Bounds(bounds);
  }
};

WebViewHost::WebViewHost(std::unique_ptr<Environment> environment)
    : environment_(std::move(environment)) {}

WebViewHost::~WebViewHost() = default;

std::unique_ptr<WebViewHost> WebViewHost::create(
    const std::optional<std::filesystem::path>& profile_folder, std::string& error) {
  auto loader = load_loader();
  if (auto* why = std::get_if<std::string>(&loader)) {
    error = *why;
    return nullptr;
  }
  // The answer may come before the call returns, later through this thread's messages, or
  // never; the handler keeps what it needs alive by itself.
  struct Outcome {
    bool done = false;
    HRESULT result = E_PENDING;
    Com<ICoreWebView2Environment> environment;
  };
  // Shared with the handler, so the handler can still write the outcome after create has given up
  // and returned.
  auto outcome = std::make_shared<Outcome>();
  auto handler = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [outcome](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        outcome->done = true;
        outcome->result = result;
        outcome->environment = Com<ICoreWebView2Environment>::share(environment);
        return S_OK;
      });
  // An empty profile becomes a null data folder, which leaves the runtime to choose its default
  // one.
  const std::wstring profile = profile_folder ? profile_folder->wstring() : std::wstring();
  auto options = application_options();
  // The completion handler may run during this call, before it returns.
  const HRESULT called = std::get<CreateEnvironment>(loader)(
      nullptr, profile.empty() ? nullptr : profile.c_str(), options.get(), handler.get());
  if (FAILED(called)) {
    error = environment_error(called);
    return nullptr;
  }
  // GetTickCount64 counts in milliseconds, so the deadline is 60 000 ms after now.
  const ULONGLONG deadline = GetTickCount64() + ENVIRONMENT_WAIT_MS;
  while (!outcome->done) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      error = "the WebView2 runtime did not make the browser environment within " +
              std::to_string(ENVIRONMENT_WAIT_MS / 1000) + " s";
      return nullptr;
    }
    // Sleeps until input arrives or the deadline passes; MWMO_INPUTAVAILABLE also wakes it for
    // input that is already queued.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    MSG message;
    // Dispatching lets the completion come in through this thread's messages; once it has come,
    // the remaining messages are left for the main loop.
    while (!outcome->done && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        error = "the browser environment was still being made when the program was told to end";
        return nullptr;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // A reported success without an environment is reported as E_POINTER.
  if (FAILED(outcome->result) || !outcome->environment) {
    error = environment_error(FAILED(outcome->result) ? outcome->result : E_POINTER);
    return nullptr;
  }
  auto environment = std::make_unique<Environment>();
  environment->environment = std::move(outcome->environment);
  return std::unique_ptr<WebViewHost>(new WebViewHost(std::move(environment)));
}

// The controller is made asynchronously; the returned view has no webview until attach runs, and
// ready() tells whether it has one.
std::unique_ptr<PageView> WebViewHost::fill(HWND window, const web::PageWindow& design,
                                            ViewHandlers handlers, std::string& error) {
  // An unknown page is refused before any work with WebView2.
  if (!web::is_served(design.page)) {
    error = "no such page: " + design.page;
    return nullptr;
  }
  auto state = std::make_shared<PageView::State>();
  state->window = window;
  state->label = design.label;
  state->design = design;
  state->handlers = std::move(handlers);
  state->environment = environment_->environment;
  // A minimised window counts as hidden.
  state->visible = IsWindowVisible(window) && !IsIconic(window);
  // Held weakly so that a window closed before its controller arrives does not keep the state
  // alive.
  std::weak_ptr<PageView::State> weak = state;
  auto made = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [weak, label = design.label](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        const auto alive = weak.lock();
        // The view arrived for a window already gone, so the new controller is closed at once.
        if (!alive || alive->closed) {
          // The window went while its view was being made.
          if (controller) controller->Close();
          return S_OK;
        }
        // Failure is only logged; the PageView stays, without a webview.
        if (FAILED(result) || controller == nullptr) {
          log::line(
              label + " page view not made: " +
              error_text(static_cast<unsigned long>(FAILED(result) ? result : E_POINTER), true));
          return S_OK;
        }
        alive->attach(controller);
        return S_OK;
      });
  // If the request fails at once, the state is freed here and any later callback finds its weak
  // pointer expired.
  const HRESULT asked = environment_->environment->CreateCoreWebView2Controller(window, made.get());
  if (FAILED(asked)) {
    error = "CreateCoreWebView2Controller failed: " +
            error_text(static_cast<unsigned long>(asked), true);
    return nullptr;
  }
  return std::make_unique<PageView>(std::move(state));
}

void PageView::State::attach(ICoreWebView2Controller* made) {
  controller = Com<ICoreWebView2Controller>::share(made);
  // Without a webview the controller is closed and dropped, so fit and the other calls stay
  // no-ops.
  if (FAILED(controller->get_CoreWebView2(view.put())) || !view) {
    log::line(label + " page view not made: the controller has no webview");
    controller->Close();
    controller.reset();
    return;
  }
  Com<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    // Pages talk to the application through the bridge only.
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(FALSE);
  }
  // Applied only when the background parses and the controller has the second interface; alpha is
  // always opaque.
  if (const auto colour = parse_background(design.background)) {
    if (auto with_colour =
            controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
      with_colour->put_DefaultBackgroundColor(
          COREWEBVIEW2_COLOR{255, colour->red, colour->green, colour->blue});
    }
  }

  // The handlers hold the state weakly: it goes with its window, and closing the controller
  // then ends the events.
  const std::weak_ptr<State> weak = shared_from_this();
  // One token is reused and overwritten by each registration; no handler is removed on its own.
  EventRegistrationToken token;
  // Every request to our scheme: pages from the executable, and the bridge's calls.
  view->AddWebResourceRequestedFilter(L"lumeira://*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            // This is the only handler that also skips a closed state.
            if (const auto self = weak.lock(); self && !self->closed) self->answer(args);
            return S_OK;
          })
          .get(),
      &token);
  view->add_NavigationStarting(
      callback<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            if (const auto self = weak.lock()) self->navigation_starting(args);
            return S_OK;
          })
          .get(),
      &token);
  view->add_NewWindowRequested(
      callback<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (const auto self = weak.lock()) self->new_window_requested(args);
            return S_OK;
          })
          .get(),
      &token);
  // Registered only when the design takes the page's title; empty titles are not passed on.
  if (design.page_title) {
    view->add_DocumentTitleChanged(callback<ICoreWebView2DocumentTitleChangedEventHandler>(
                                       IID_ICoreWebView2DocumentTitleChangedEventHandler,
                                       [weak](ICoreWebView2* sender, IUnknown*) -> HRESULT {
                                         const auto self = weak.lock();
                                         CoString title;
                                         if (self && self->handlers.title &&
                                             SUCCEEDED(sender->get_DocumentTitle(title.put()))) {
                                           const std::wstring text = title.str();
                                           if (!text.empty()) self->handlers.title(text);
                                         }
                                         return S_OK;
                                       })
                                       .get(),
                                   &token);
  }
  view->add_ProcessFailed(
      callback<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            if (const auto self = weak.lock()) self->process_failed(args);
            return S_OK;
          })
          .get(),
      &token);

  // Size and visibility are set before navigating, so the page opens at the window's size.
  fit();
  controller->put_IsVisible(visible ? TRUE : FALSE);
  const std::wstring url = widen(web::url_for(design.page));
  if (design.start_script.empty()) {
    view->Navigate(url.c_str());
    return;
  }
  // The start script belongs to the page's own document, not to frames inside it; the page
  // loads once the script is in place.
  const std::wstring script = widen("if (window === window.top) {\n" + design.start_script + "\n}");
  // The callback keeps its own reference to the webview it navigates.
  Com<ICoreWebView2> target = view;
  const HRESULT added = view->AddScriptToExecuteOnDocumentCreated(
      script.c_str(), callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                          [weak, target, url](HRESULT result, LPCWSTR) -> HRESULT {
                            const auto self = weak.lock();
                            if (!self || self->closed) return S_OK;
                            // A failed script is logged but the page still loads, without it.
                            if (FAILED(result)) {
                              log::line(self->label + " start script not added: " +
                                        error_text(static_cast<unsigned long>(result), true));
                            }
                            target->Navigate(url.c_str());
                            return S_OK;
                          })
                          .get());
  // When the request fails at once, the completion is not relied on: the page loads here without
  // the script.
  if (FAILED(added)) {
    log::line(label +
              " start script not added: " + error_text(static_cast<unsigned long>(added), true));
    view->Navigate(url.c_str());
  }
}

// On failure the request is logged and left without a response from here.
void PageView::State::respond(ICoreWebView2WebResourceRequestedEventArgs* args,
                              const web::Response& response) {
  // The stream holds its own copy of the bytes.
  Com<IStream> stream(SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                        static_cast<UINT>(response.body.size())));
  Com<ICoreWebView2WebResourceResponse> made;
  const HRESULT result = environment->CreateWebResourceResponse(
      stream.get(), response.status, widen(web::reason_phrase(response.status)).c_str(),
      widen(web::header_block(response)).c_str(), made.put());
  if (FAILED(result)) {
    log::line(label + " page request not answered: " +
              error_text(static_cast<unsigned long>(result), true));
    return;
  }
  // The response's own reference keeps the stream alive once this returns.
  args->put_Response(made.get());
}

// Requests that are not bridge calls get a page response; bridge calls are checked by
// web::read_call and, when accepted, handed to the dispatch handler.
void PageView::State::answer(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Com<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return;
  const std::string url = read_string([&](LPWSTR* out) { return request->get_Uri(out); });
  if (!web::is_bridge_url(url)) return respond(args, web::page_response(url));

  // The calling page is the view's current source.
  auto facts = read_bridge_request(request.get(), label,
                                   read_string([&](LPWSTR* out) { return view->get_Source(out); }));
  auto read = web::read_call(std::move(facts));
  if (const auto* refusal = std::get_if<web::Refusal>(&read)) {
    return respond(args, web::refusal_response(*refusal));
  }
  // A view without a dispatch handler refuses every bridge call with 404.
  if (!handlers.dispatch) return respond(args, web::refusal_response({404, "no command bridge"}));
  // The answer may come later (async commands): the request waits on a deferral.
  Com<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
    return respond(args, web::refusal_response({500, "the call cannot wait for its answer"}));
  }
  // Kept so that the response can be set after this event handler has returned.
  auto held = Com<ICoreWebView2WebResourceRequestedEventArgs>::share(args);
  handlers.dispatch(std::get<web::Call>(std::move(read)),
                    [self = shared_from_this(), held, deferral](web::Answer answer) {
                      if (!self->closed) self->respond(held.get(), web::answer_response(answer));
                      deferral->Complete();
                    });
}

// Whatever web::navigation_for does not mark as load is cancelled; open_in_browser also opens the
// address outside.
void PageView::State::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  CoString uri;
  BOOL user = FALSE;
  // An address that cannot be read leaves the navigation to proceed.
  if (FAILED(args->get_Uri(uri.put()))) return;
  // If this fails, the navigation counts as not started by the user.
  args->get_IsUserInitiated(&user);
  const std::string url = narrow(uri.str());
  switch (web::navigation_for(url, user == TRUE)) {
    case web::Navigation::load:
      return;
    case web::Navigation::open_in_browser:
      open_in_browser(url);
      break;
    case web::Navigation::refuse:
      break;
  }
  args->put_Cancel(TRUE);
}

void PageView::State::new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Pages open no windows of their own; a web link the user followed opens in the browser.
  args->put_Handled(TRUE);
  CoString uri;
  BOOL user = FALSE;
  if (FAILED(args->get_Uri(uri.put()))) return;
  args->get_IsUserInitiated(&user);
  const std::string url = narrow(uri.str());
  if (web::navigation_for(url, user == TRUE) == web::Navigation::open_in_browser)
    open_in_browser(url);
}

void PageView::State::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  // If the kind cannot be read, it counts as the browser process ending.
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      log::line(label + " page process ended, reloading");
      // A renderer that ended or hangs is recovered by reloading the page.
      view->Reload();
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // Every view of the environment is gone with it; nothing here can bring it back.
      log::line(label + " page view lost: the WebView2 browser process ended");
      return;
    default:
      log::line(label + " page view: a WebView2 helper process ended (kind " +
                std::to_string(static_cast<int>(kind)) + ")");
      return;
  }
}

PageView::PageView(std::shared_ptr<State> state) : state_(std::move(state)) {}

PageView::~PageView() {
  // Marked closed first, so that events and bridge answers still in flight do nothing. The state
  // itself can outlive this object while a dispatch holds it.
  state_->closed = true;
  if (state_->controller) state_->controller->Close();
  state_->view.reset();
  state_->controller.reset();
}

void PageView::fit() { state_->fit(); }

void PageView::moved() {
  // Does nothing before the controller exists.
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

void PageView::set_visible(bool visible) {
  // The wish is recorded even before the controller exists; attach applies it.
  if (state_->visible == visible) return;
  state_->visible = visible;
  if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void PageView::focus() {
  if (state_->controller)
    state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void PageView::run_script(const std::string& script) {
  if (!state_->view) return;
  CoString source;
  // Runs only on the application's own page, as web::is_own_page judges the current source; the
  // script's result is not collected.
  if (FAILED(state_->view->get_Source(source.put())) || !web::is_own_page(narrow(source.str())))
    return;
  state_->view->ExecuteScript(widen(script).c_str(), nullptr);
}

// True once attach has obtained a webview; false before then and after the destructor has run.
bool PageView::ready() const { return static_cast<bool>(state_->view); }

}  // namespace lumeira::platform::windows
