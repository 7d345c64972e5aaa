// The WebView2 host's own COM objects, how a page window's design becomes a Win32 window,
// the shell's windows, tasks and end of run (without webviews: Wine has no runtime), and how
// a page's request to the bridge is read from WebView2's request object (faked here).
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/windows/environment_options.hpp"
#include "platform/windows/page_window.hpp"
#include "platform/windows/session_end.hpp"
#include "platform/windows/webview_host.hpp"
#include "platform/windows/windows_shell.hpp"

using namespace lumeira::platform::windows;
using lumeira::web::PageWindow;

namespace {

// Copies a string the callee allocated with CoTaskMemAlloc and then frees it, treating null as
// empty, so a getter's result can be compared and released in one step.
std::wstring take(LPWSTR text) {
  std::wstring out = text ? text : L"";
  CoTaskMemFree(text);
  return out;
}

// A design with a fixed title: 520 by 600 inside, and no smaller than 520 by 480. Callers choose
// the label, the page and whether it can be resized.
PageWindow design(std::string label, std::string page, bool resizable = false) {
  PageWindow d;
  d.label = std::move(label);
  d.page = std::move(page);
  d.title = "Lumeira";
  d.width = 520;
  d.height = 600;
  d.min_width = 520;
  d.min_height = 480;
  d.resizable = resizable;
  return d;
}

}  // namespace

// Checks the exact browser arguments and a non-empty target version made only of digits and dots.
// It also checks that single sign-on is off and that there is one registered scheme with its flags
// and origin.
TEST(EnvironmentOptions, CarryTheBrowserArgumentsAndOurSchemeOnly) {
  auto options = application_options();
  LPWSTR text = nullptr;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(
      take(text),
      L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
      L"--renderer-process-limit=1");
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  const std::wstring version = take(text);
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of(L"0123456789."), std::wstring::npos) << version.size();
  BOOL sign_on = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sign_on), S_OK);
  EXPECT_FALSE(sign_on);

  // The loader asks for the schemes through the fourth options interface, and for no other.
  ICoreWebView2EnvironmentOptions4* schemes = nullptr;
  ASSERT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                    reinterpret_cast<void**>(&schemes)),
            S_OK);
  // Set to a non-null sentinel so the failing QueryInterface can be seen writing null, as COM
  // requires when a call fails.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  // The array comes from CoTaskMemAlloc and holds referenced registrations, so the array is freed
  // at once and its single entry is released after use.
  ASSERT_EQ(schemes->GetCustomSchemeRegistrations(&count, &list), S_OK);
  ASSERT_EQ(count, 1u);
  ICoreWebView2CustomSchemeRegistration* scheme = list[0];
  CoTaskMemFree(list);
  ASSERT_EQ(scheme->get_SchemeName(&text), S_OK);
  EXPECT_EQ(take(text), L"lumeira");
  BOOL flag = FALSE;
  ASSERT_EQ(scheme->get_TreatAsSecure(&flag), S_OK);
  EXPECT_TRUE(flag);  // pages are secure contexts: local storage, fetch
  ASSERT_EQ(scheme->get_HasAuthorityComponent(&flag), S_OK);
  EXPECT_TRUE(flag);  // lumeira://app/... has an origin of its own
  UINT32 origin_count = 0;
  LPWSTR* origins = nullptr;
  ASSERT_EQ(scheme->GetAllowedOrigins(&origin_count, &origins), S_OK);
  ASSERT_EQ(origin_count, 1u);
  EXPECT_EQ(take(origins[0]), L"lumeira://app");
  CoTaskMemFree(origins);
  // A null count pointer is refused with E_POINTER.
  EXPECT_EQ(scheme->GetAllowedOrigins(nullptr, &origins), E_POINTER);
  scheme->Release();
  // The second interface's references are the object's own.
  EXPECT_EQ(schemes->Release(), 1u);
}

// Setting the registrations replaces the whole list. The entry that comes back is the same object
// with a reference added, so it is released and the array freed.
TEST(EnvironmentOptions, SchemeRegistrationsCanBeReplaced) {
  auto options = application_options();
  ICoreWebView2EnvironmentOptions4* schemes = options->schemes_interface();
  Com<ICoreWebView2CustomSchemeRegistration> other(new SchemeRegistration(L"other", {}));
  ICoreWebView2CustomSchemeRegistration* given[] = {other.get()};
  ASSERT_EQ(schemes->SetCustomSchemeRegistrations(1, given), S_OK);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  ASSERT_EQ(schemes->GetCustomSchemeRegistrations(&count, &list), S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0], other.get());
  list[0]->Release();
  CoTaskMemFree(list);
  // Both sentinels are overwritten: a registration made with no origins reports a count of 0 and a
  // null array.
  UINT32 none = 7;
  LPWSTR* origins = reinterpret_cast<LPWSTR*>(1);
  ASSERT_EQ(other->GetAllowedOrigins(&none, &origins), S_OK);
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(origins, nullptr);
}

// callback turns a lambda into a COM handler for the given IID, and Invoke passes its arguments
// through. QueryInterface for IUnknown adds a reference, so releasing it returns the count to 1;
// any other IID gives E_NOINTERFACE.
TEST(Callbacks, InvokeTheirFunctionAndCountReferences) {
  int calls = 0;
  HRESULT seen = S_OK;
  auto handler = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [&](HRESULT result, ICoreWebView2Environment*) -> HRESULT {
        ++calls;
        seen = result;
        return S_OK;
      });
  EXPECT_EQ(handler->Invoke(E_ABORT, nullptr), S_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, E_ABORT);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  void* wrong = nullptr;
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2NavigationStartingEventHandler, &wrong),
            E_NOINTERFACE);
}

TEST(PageWindows, StylesFollowTheDesign) {
  struct Case {
    const char* name;
    PageWindow design;
    DWORD wanted;
    DWORD unwanted;
    DWORD ex_wanted;
    DWORD ex_unwanted;
  };
  // An undecorated pop-up: WS_POPUP, topmost and a tool window, with no caption or sizing frame.
  auto flyout = design("flyout", "desktop/flyout.html");
  flyout.decorated = false;
  flyout.pop_up = true;
  auto picture = design("sky-0", "desktop/wallpaper.html");
  // An offscreen sky needs no particular style bits, shown by the 0, but must be a tool window
  // that never activates and is not topmost.
  picture.offscreen = true;
  const Case cases[] = {
      {"settings", design("settings", "desktop/settings.html", true),
       WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, WS_POPUP, 0,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
      {"feedback", design("feedback", "desktop/feedback.html"),
       WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_MAXIMIZEBOX | WS_THICKFRAME | WS_POPUP, 0,
       WS_EX_TOOLWINDOW},
      {"flyout", flyout, WS_POPUP, WS_CAPTION | WS_THICKFRAME, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0},
      {"off screen", picture, 0, 0, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WS_EX_TOPMOST},
  };
  // Every wanted bit must be set and every unwanted bit clear, checked separately for the style
  // and the extended style.
  for (const auto& c : cases) {
    const auto style = window_style(c.design);
    EXPECT_EQ(style.style & c.wanted, c.wanted) << c.name;
    EXPECT_EQ(style.style & c.unwanted, 0u) << c.name;
    EXPECT_EQ(style.ex_style & c.ex_wanted, c.ex_wanted) << c.name;
    EXPECT_EQ(style.ex_style & c.ex_unwanted, 0u) << c.name;
  }
}

// outer_size scales by dpi over 96 and rounds: 360 at 144 gives 540, and 500.5 at 144 gives
// 750.75, which rounds to 751. A frameless popup adds nothing to the inside size.
TEST(PageWindows, SizesScaleWithTheScreenAndCentre) {
  const WindowStyle frameless{WS_POPUP, 0};
  EXPECT_EQ(outer_size(frameless, 360, 500, 96).cx, 360);
  EXPECT_EQ(outer_size(frameless, 360, 500, 144).cx, 540);
  EXPECT_EQ(outer_size(frameless, 360, 500.5, 144).cy, 751);
  EXPECT_EQ(scaled(860, 120), 1075);
  // A title bar and borders add to the inside.
  const auto framed =
      outer_size(window_style(design("feedback", "desktop/feedback.html")), 520, 600, 96);
  EXPECT_GT(framed.cx, 520);
  EXPECT_GT(framed.cy, 600);

  // centred splits the spare space: (1920 - 860) / 2 = 530 and (1040 - 700) / 2 = 170. On the
  // second screen, 1920 + (1920 - 720) / 2 = 2520 and 40 + (1040 - 720) / 2 = 200.
  const RECT work{0, 0, 1920, 1040};
  const POINT middle = centred(work, SIZE{860, 700});
  EXPECT_EQ(middle.x, 530);
  EXPECT_EQ(middle.y, 170);
  const POINT second = centred(RECT{1920, 40, 3840, 1080}, SIZE{720, 720});
  EXPECT_EQ(second.x, 2520);
  EXPECT_EQ(second.y, 200);
  // Larger than the work area: the title bar stays on screen.
  const POINT large = centred(RECT{0, 40, 1280, 720}, SIZE{1400, 900});
  EXPECT_EQ(large.x, 0);
  EXPECT_EQ(large.y, 40);
}

// Only a # followed by exactly six hex digits, in either case, is accepted. Short forms, a missing
// #, seven digits, non-hex letters, a minus sign and the empty string are all refused.
TEST(PageWindows, BackgroundColours) {
  EXPECT_EQ(parse_background("#0b1020"), (Rgb{0x0b, 0x10, 0x20}));
  EXPECT_EQ(parse_background("#FFfF00"), (Rgb{255, 255, 0}));
  for (const char* bad :
       {"", "#fff", "0b1020", "#0b102", "#0b10200", "#0g1020", "red", "#-11020"}) {
    EXPECT_FALSE(parse_background(bad)) << bad;
  }
}

namespace {

// The shell on this thread, with a guard that ends a run that would otherwise hang.
struct ShellRun {
  WindowsShell shell{nullptr};
  static constexpr int TIMED_OUT = 99;
  // Queues a guard task that, once the limit has passed, destroys every window and posts quit with
  // 99, so a test whose own exit never comes ends with TIMED_OUT instead of hanging.
  int run(std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    shell.run_on_ui_after(limit, [this] {
      for (const auto& label : shell.window_labels()) shell.destroy_window(label);
      PostQuitMessage(TIMED_OUT);
    });
    return shell.run();
  }
};

}  // namespace

// One hundred tasks queued from another thread must run in the order they were queued, and all on
// the thread that called run; the last one exits with 7. The thread is joined only after the run
// ends.
TEST(WindowsShell, TasksFromAnyThreadRunOnTheUserInterfaceThreadInOrder) {
  ShellRun s;
  const DWORD ui = GetCurrentThreadId();
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) {
      s.shell.run_on_ui([&, i] {
        order.push_back(i);
        threads.push_back(GetCurrentThreadId());
        if (i == 99) s.shell.exit(7);
      });
    }
  });
  EXPECT_EQ(s.run(), 7);
  other.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  for (const DWORD thread : threads) EXPECT_EQ(thread, ui);
}

// The zero-delay task was queued before the run_on_ui one but runs after it. The 140 ms floor
// leaves 10 ms of timer slack below the requested 150.
TEST(WindowsShell, DelayedTasksWaitTheirTurn) {
  ShellRun s;
  std::vector<std::string> order;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::milliseconds waited{};
  s.shell.run_on_ui_after(std::chrono::milliseconds(150), [&] {
    order.push_back("late");
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    s.shell.exit(0);
  });
  s.shell.run_on_ui_after(std::chrono::milliseconds(0), [&] { order.push_back("soon"); });
  s.shell.run_on_ui([&] { order.push_back("now"); });
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "soon", "late"}));
  EXPECT_GE(waited.count(), 140);
}

// exit first passes its code to the exit request: the refused 3 leaves the run going, so only the
// allowed 4 ends it.
TEST(WindowsShell, ExitAsksTheApplicationFirst) {
  ShellRun s;
  std::vector<std::optional<int>> asked;
  bool allow = false;
  s.shell.set_exit_request([&](std::optional<int> code) {
    asked.push_back(code);
    return allow;
  });
  s.shell.run_on_ui([&] {
    s.shell.exit(3);  // refused: the run goes on
    allow = true;
    s.shell.exit(4);
  });
  EXPECT_EQ(s.run(), 4);
  EXPECT_EQ(asked, (std::vector<std::optional<int>>{3, 4}));
}

// create_window refuses a label that already exists and a page that does not exist, including a
// path with ../. A query after an existing page's path is accepted.
TEST(WindowsShell, PageWindowsByLabel) {
  ShellRun s;
  auto settings = design("settings", "desktop/settings.html", true);
  settings.title = "Lumeira Settings";
  settings.width = 860;
  settings.height = 660;
  settings.min_width = 560;
  ASSERT_EQ(s.shell.create_window(settings), std::nullopt);
  EXPECT_EQ(s.shell.create_window(settings), "a window labelled settings exists");
  EXPECT_EQ(s.shell.create_window(design("x", "desktop/nothing.html")),
            "no such page: desktop/nothing.html");
  EXPECT_EQ(s.shell.create_window(design("y", "../secret")), "no such page: ../secret");
  ASSERT_EQ(s.shell.create_window(design("report", "desktop/feedback.html?report")), std::nullopt);
  // Labels come back in label order, not in creation order.
  EXPECT_EQ(s.shell.window_labels(), (std::vector<std::string>{"report", "settings"}));

  HWND window = s.shell.window("settings");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(s.shell.window_visible("settings"));
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"Lumeira Settings");
  // The smallest size the user can drag it to is the design's, with its frame.
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const SIZE smallest = outer_size(window_style(settings), 560, 480, GetDpiForWindow(window));
  EXPECT_EQ(limits.ptMinTrackSize.x, smallest.cx);
  EXPECT_EQ(limits.ptMinTrackSize.y, smallest.cy);
  // Inside size as designed, at the window's scale.
  RECT inside{};
  GetClientRect(window, &inside);
  EXPECT_EQ(inside.right, scaled(860, GetDpiForWindow(window)));
  EXPECT_EQ(inside.bottom, scaled(660, GetDpiForWindow(window)));

  EXPECT_TRUE(s.shell.hide_window("settings"));
  EXPECT_FALSE(s.shell.window_visible("settings"));
  // present_window shows a hidden window and also restores a minimised one.
  EXPECT_TRUE(s.shell.present_window("settings"));
  EXPECT_TRUE(s.shell.window_visible("settings"));
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_TRUE(s.shell.present_window("settings"));
  EXPECT_FALSE(IsIconic(window));

  // Only the left and top edges are checked against the requested position.
  EXPECT_TRUE(s.shell.place_window("report", 40, 60, 400, 300));
  RECT placed{};
  GetWindowRect(s.shell.window("report"), &placed);
  EXPECT_EQ(placed.left, 40);
  EXPECT_EQ(placed.top, 60);

  // Every call with an unknown label returns false.
  for (const char* label : {"none"}) {
    EXPECT_FALSE(s.shell.present_window(label));
    EXPECT_FALSE(s.shell.place_window(label, 0, 0, 1, 1));
    EXPECT_FALSE(s.shell.hide_window(label));
    EXPECT_FALSE(s.shell.window_visible(label));
    EXPECT_FALSE(s.shell.window_active(label));
    EXPECT_FALSE(s.shell.destroy_window(label));
  }
  EXPECT_TRUE(s.shell.destroy_window("report"));
  EXPECT_FALSE(IsWindow(window) && s.shell.window("report"));
  EXPECT_EQ(s.shell.window_labels(), (std::vector<std::string>{"settings"}));
}

// WM_CLOSE destroys the window. Only when the last one goes is the exit request asked, with no
// code, and the refusal leaves the run going with no windows open. Once allowed, destroying a new
// last window ends the run with 0.
TEST(WindowsShell, TheLastWindowClosedEndsTheRunOnlyWhenAllowed) {
  ShellRun s;
  std::vector<std::optional<int>> asked;
  bool allow = false;
  s.shell.set_exit_request([&](std::optional<int> code) {
    asked.push_back(code);
    return allow;
  });
  ASSERT_EQ(s.shell.create_window(design("feedback", "desktop/feedback.html")), std::nullopt);
  ASSERT_EQ(s.shell.create_window(design("welcome", "desktop/onboarding.html")), std::nullopt);
  s.shell.run_on_ui([&] {
    // The close button: the window goes and the run keeps going while another is open.
    SendMessageW(s.shell.window("feedback"), WM_CLOSE, 0, 0);
    EXPECT_EQ(s.shell.window_labels(), (std::vector<std::string>{"welcome"}));
    EXPECT_TRUE(asked.empty());
    SendMessageW(s.shell.window("welcome"), WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, (std::vector<std::optional<int>>{std::nullopt}));  // refused: running on
    allow = true;
    ASSERT_EQ(s.shell.create_window(design("settings", "desktop/settings.html")), std::nullopt);
    s.shell.destroy_window("settings");
  });
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(asked.size(), 2u);
}

// adopt_window registers a window made elsewhere under the design's label, and refuses a label
// that exists or a null handle. Visibility is read from the window itself, and a destroy from
// outside drops the label.
TEST(WindowsShell, WindowsMadeElsewhereAreKeptByLabelUntilDestroyed) {
  ShellRun s;
  HWND sky = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"sky", WS_POPUP, 0, 0, 320, 200, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(sky, nullptr);
  auto page = design("sky-0", "desktop/wallpaper.html");
  page.shown = false;
  ASSERT_EQ(s.shell.adopt_window(sky, page), std::nullopt);
  EXPECT_EQ(s.shell.adopt_window(sky, page), "a window labelled sky-0 exists");
  EXPECT_EQ(s.shell.adopt_window(nullptr, design("sky-1", "desktop/wallpaper.html")),
            "no window to fill for sky-1");
  EXPECT_EQ(s.shell.window("sky-0"), sky);
  EXPECT_FALSE(s.shell.window_visible("sky-0"));
  ShowWindow(sky, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(s.shell.window_visible("sky-0"));
  // Its maker destroys it: the shell forgets it.
  DestroyWindow(sky);
  EXPECT_TRUE(s.shell.window_labels().empty());
}

// ---- Reading a page's request to the bridge from WebView2's request object ------------

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Walks the list by index. HasCurrentHeader is true while at_ is in range, MoveNext advances first
// and then reports, and GetCurrentHeader past the end fails with E_FAIL. Names and values are
// returned through co_copy.
class FakeIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit FakeIterator(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : ComObject(IID_ICoreWebView2HttpHeadersCollectionIterator), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    if (at_ >= headers_.size()) return E_FAIL;
    *name = co_copy(headers_[at_].first);
    *value = co_copy(headers_[at_].second);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    ++at_;
    *has = at_ < headers_.size();
    return S_OK;
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  std::size_t at_ = 0;
};

// Only GetIterator is implemented; each call hands out a new iterator over a copy of the list,
// starting at the first header.
class FakeHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  explicit FakeHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : ComObject(IID_ICoreWebView2HttpRequestHeaders), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR,
                                       ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** it) override {
    *it = new FakeIterator(headers_);
    return S_OK;
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

// What WebView2 hands over for a fetch() of a page: `content` is the body's stream (null for
// none), or the call fails when `content_fails`.
class FakeRequest final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  FakeRequest(std::wstring uri, std::wstring method,
              std::vector<std::pair<std::wstring, std::wstring>> headers, IStream* content,
              bool content_fails = false)
      : ComObject(IID_ICoreWebView2WebResourceRequest),
        uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(std::move(headers)),
        content_(content),
        content_fails_(content_fails) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = co_copy(method_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  // Fails with E_FAIL when content_fails is set. Otherwise it hands out the stream with a
  // reference added, or null for no body.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (content_fails_) return E_FAIL;
    *content = content_.get();
    if (*content) (*content)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  // Each call returns a new headers object over a copy of the list.
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = new FakeHeaders(headers_);
    return S_OK;
  }

 private:
  std::wstring uri_;
  std::wstring method_;
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  Com<IStream> content_;
  bool content_fails_;
};

#pragma GCC diagnostic pop

// SHCreateMemStream copies the bytes into a new memory stream, so the string may go away once this
// returns.
IStream* stream_of(const std::string& bytes) {
  return SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<UINT>(bytes.size()));
}

}  // namespace

// Header names are lower-cased, and repeated names are joined with a comma and space in arrival
// order, so Accept and accept become one value. A non-ASCII value comes out as UTF-8. read_call
// then takes the command name from the path and parses the body as args.
TEST(BridgeRequests, AreReadFromWebView2sRequest) {
  Com<FakeRequest> request(new FakeRequest(L"lumeira://app/ipc/settings_set", L"POST",
                                           {{L"Content-Type", L"application/json"},
                                            {L"Origin", L"lumeira://app"},
                                            {L"Accept", L"*/*"},
                                            {L"accept", L"text/plain"},
                                            {L"X-File-Name", L"\x0623\x0630\x0627\x0646.mp3"}},
                                           stream_of(R"({"patch":{"language":"ar"}})")));
  auto facts =
      read_bridge_request(request.get(), "settings", "lumeira://app/desktop/settings.html");
  EXPECT_EQ(facts.url, "lumeira://app/ipc/settings_set");
  EXPECT_EQ(facts.method, "POST");
  EXPECT_EQ(facts.caller, "settings");
  EXPECT_EQ(facts.headers.at("content-type"), "application/json");
  EXPECT_EQ(facts.headers.at("accept"), "*/*, text/plain");
  EXPECT_EQ(facts.headers.at("x-file-name"), "\xD8\xA3\xD8\xB0\xD8\xA7\xD9\x86.mp3");
  const auto read = lumeira::web::read_call(std::move(facts));
  const auto* call = std::get_if<lumeira::web::Call>(&read);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "settings_set");
  EXPECT_EQ(call->args.dump(), R"({"patch":{"language":"ar"}})");
}

// A null stream reads as an empty body, and a failing get_Content leads read_call to a 400
// refusal. A body over MAX_BODY_BYTES is read a little past the limit and then stops, so its size
// is over the limit but under the full 300,000 extra bytes.
TEST(BridgeRequests, BodiesMissingUnreadableOrTooLarge) {
  // No body at all is an empty one: a raw upload the command refuses itself.
  Com<FakeRequest> none(
      new FakeRequest(L"lumeira://app/ipc/adhan_save_file", L"POST", {}, nullptr));
  EXPECT_EQ(read_bridge_request(none.get(), "settings", "lumeira://app/desktop/settings.html").body,
            std::optional<std::string>(""));
  // A body that cannot be had is refused before any command runs.
  Com<FakeRequest> broken(
      new FakeRequest(L"lumeira://app/ipc/adhan_save_file", L"POST", {}, nullptr, true));
  const auto refused = lumeira::web::read_call(
      read_bridge_request(broken.get(), "settings", "lumeira://app/desktop/settings.html"));
  ASSERT_TRUE(std::holds_alternative<lumeira::web::Refusal>(refused));
  EXPECT_EQ(std::get<lumeira::web::Refusal>(refused).status, 400);
  // Past the limit the reading stops, so that the command can answer "size".
  const std::string large(lumeira::web::MAX_BODY_BYTES + 300'000, 'x');
  Com<FakeRequest> upload(new FakeRequest(L"lumeira://app/ipc/adhan_save_file", L"POST",
                                          {{L"Content-Type", L"application/octet-stream"}},
                                          stream_of(large)));
  const auto body =
      read_bridge_request(upload.get(), "settings", "lumeira://app/desktop/settings.html").body;
  ASSERT_TRUE(body);
  EXPECT_GT(body->size(), lumeira::web::MAX_BODY_BYTES);
  EXPECT_LT(body->size(), large.size());
}

// WM_QUERYENDSESSION answers TRUE without ending anything, and WM_ENDSESSION with FALSE does
// nothing. With TRUE, the end callback runs inside SendMessageW itself, and nothing is handed to
// the task callback.
TEST(SessionEnd, LogOffAndShutDownQuitBeforeTheMessageReturns) {
  int ended = 0;
  std::vector<std::function<void()>> handed;
  SessionEnd end([&] { ++ended; },
                 [&](std::function<void()> task) { handed.push_back(std::move(task)); });
  ASSERT_NE(end.window(), nullptr);
  // Asked first: nothing stands in the session's way.
  EXPECT_EQ(SendMessageW(end.window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_EQ(ended, 0);
  // Another program refused: the session goes on, and so do we.
  SendMessageW(end.window(), WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(ended, 0);
  SendMessageW(end.window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(handed.empty());
  // A top-level window: message-only windows never hear the session's end.
  EXPECT_EQ(GetAncestor(end.window(), GA_PARENT), GetDesktopWindow());
}
