/*
 * Keeps the application's page windows on Windows: each label maps to a record holding the window,
 * its design and the webview filling it. Windows the shell makes use its own class, whose
 * procedure finds the record through the window's user data. Windows made elsewhere are adopted by
 * subclassing, with the record passed as subclass data. Both routes feed shared handlers that
 * show, fit and focus the view, and forget the record on WM_DESTROY, which may end the run once no
 * window is left. A hidden message-only window runs queued tasks and timed tasks on the thread
 * that made the shell, which must also run the message loop.
 */
#include "platform/windows/windows_shell.hpp"

#include <commctrl.h>
#include <shellscalingapi.h>

#include <algorithm>

#include "platform/windows/flyout_window.hpp"
#include "platform/windows/page_window.hpp"
#include "platform/windows/text.hpp"
#include "web/pages.hpp"

namespace lumeira::platform::windows {
namespace {

// Class names are registered by the constructor: one class for the shell's own page windows and
// one for the message-only tasks window.
constexpr const wchar_t* PAGE_CLASS = L"LumeiraPage";
constexpr const wchar_t* TASKS_CLASS = L"LumeiraTasks";
// Posted to the tasks window whenever a task is queued.
constexpr UINT WM_LUMEIRA_TASKS = WM_APP + 1;
// The procedure and this id together name the subclass, so it can be removed again after a failed
// fill or at WM_DESTROY.
constexpr UINT_PTR ADOPTED_SUBCLASS = 1;

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

// Registers a class with the arrow cursor and the system window colour as background; the +1 is
// the Win32 rule for system-colour brushes.
void register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = instance();
  type.lpszClassName = name;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  // Registering twice (a second shell in one process) fails harmlessly.
  RegisterClassExW(&type);
}

// Gives the horizontal effective DPI, for example 144 on a screen at 150% scale, and falls back to
// 96 (100%) when the query fails.
UINT monitor_dpi(HMONITOR monitor) {
  UINT x = 96;
  UINT y = 96;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return 96;
  return x;
}

}  // namespace

// The shell pointer lets the static procedures reach the shell. `adopted` marks windows made
// elsewhere, whose user data the shell must not touch. The record owns the view, so erasing the
// record closes the webview.
struct WindowsShell::Record {
  WindowsShell* shell;
  std::string label;
  web::PageWindow design;
  HWND window = nullptr;
  bool adopted = false;
  std::unique_ptr<PageView> view;
};

// `this` is the creation parameter, so tasks_procedure stores the shell in the window's user data
// at WM_NCCREATE; HWND_MESSAGE keeps the window invisible.
WindowsShell::WindowsShell(WebViewHost* host) : host_(host) {
  register_class(PAGE_CLASS, page_procedure);
  register_class(TASKS_CLASS, tasks_procedure);
  tasks_window_ =
      CreateWindowExW(0, TASKS_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance(), this);
}

// window_labels returns a copy, so destroying windows, which erases them from windows_, is safe
// inside this loop.
WindowsShell::~WindowsShell() {
  for (const auto& label : window_labels()) destroy_window(label);
  if (tasks_window_) DestroyWindow(tasks_window_);
}

WindowsShell::Record* WindowsShell::find(const std::string& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

HWND WindowsShell::window(const std::string& label) const {
  const Record* record = find(label);
  return record ? record->window : nullptr;
}

// With no host the window keeps no view and this still succeeds. Otherwise the host's error text
// is returned when the view cannot be asked for. The dispatch lambda answers with a failure when
// no dispatcher is set, so every call gets its one reply.
std::optional<std::string> WindowsShell::fill(Record& record) {
  if (host_ == nullptr) return std::nullopt;
  ViewHandlers handlers;
  handlers.dispatch = [this](web::Call call, std::function<void(web::Answer)> reply) {
    if (dispatch_) return dispatch_(std::move(call), std::move(reply));
    reply(web::Answer::failure("no command bridge"));
  };
  // The title lambda copies the HWND, so record.window must be set before fill is called.
  if (record.design.page_title) {
    handlers.title = [window = record.window](const std::wstring& title) {
      SetWindowTextW(window, title.c_str());
    };
  }
  std::string error;
  record.view = host_->fill(record.window, record.design, std::move(handlers), error);
  if (!record.view) return error;
  return std::nullopt;
}

// The record is made before the window so that its address becomes lpCreateParams, which
// page_procedure attaches at WM_NCCREATE. It enters windows_ only after the fill succeeds; on any
// earlier return the unique_ptr frees it.
std::optional<std::string> WindowsShell::create_window(const web::PageWindow& design) {
  if (windows_.count(design.label)) return "a window labelled " + design.label + " exists";
  if (!web::is_served(design.page)) return "no such page: " + design.page;

  auto record =
      std::make_unique<Record>(Record{this, design.label, design, nullptr, false, nullptr});
  const WindowStyle style = window_style(design);
  HWND window = CreateWindowExW(style.ex_style, PAGE_CLASS, widen(design.title).c_str(),
                                style.style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, instance(), record.get());
  if (window == nullptr) return "the window cannot be made: " + error_text(GetLastError());
  record->window = window;
  // A panel's pop-up (the flyout) looks like the system's own: no border colour, round
  // corners where the system has them. Refusals leave the plain frameless window.
  if (design.pop_up) style_flyout(window);

  // Centred in the primary screen's work area, at that screen's DPI.
  if (design.width > 0 && design.height > 0) {
    // The primary screen always holds the origin, so this yields the primary monitor.
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    GetMonitorInfoW(primary, &screen);
    // The design's width and height are logical; outer_size turns them into the window's outer
    // size for this style at the primary screen's DPI.
    const SIZE size = outer_size(style, design.width, design.height, monitor_dpi(primary));
    const POINT corner = centred(screen.rcWork, size);
    SetWindowPos(window, nullptr, corner.x, corner.y, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Clearing the user data first keeps page_procedure from reaching the record during destruction.
  // The record is freed when this function returns.
  if (auto error = fill(*record)) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    return error;
  }
  // The reference is taken before the move empties `record`; the Record itself stays at the same
  // address inside the map.
  Record& kept = *record;
  windows_[design.label] = std::move(record);
  // Windows that are not shown, or are offscreen, stay hidden until present_window.
  if (design.shown && !design.offscreen) {
    ShowWindow(kept.window, SW_SHOWNORMAL);
    SetForegroundWindow(kept.window);
  }
  return std::nullopt;
}

std::optional<std::string> WindowsShell::adopt_window(HWND window, const web::PageWindow& design) {
  if (windows_.count(design.label)) return "a window labelled " + design.label + " exists";
  if (!IsWindow(window)) return "no window to fill for " + design.label;
  // The record's address becomes the subclass data that adopted_procedure reads.
  auto record = std::make_unique<Record>(Record{this, design.label, design, window, true, nullptr});
  if (!SetWindowSubclass(window, adopted_procedure, ADOPTED_SUBCLASS,
                         reinterpret_cast<DWORD_PTR>(record.get()))) {
    return "the window for " + design.label + " cannot be followed: " + error_text(GetLastError());
  }
  // On failure the subclass is removed, so the window's maker sees its messages as before; the
  // unreturned record is freed.
  if (auto error = fill(*record)) {
    RemoveWindowSubclass(window, adopted_procedure, ADOPTED_SUBCLASS);
    return error;
  }
  windows_[design.label] = std::move(record);
  return std::nullopt;
}

// Messages that arrive before WM_NCCREATE, or after the user data is cleared, find no record and
// get only default handling. Messages that page_message handles return early. The rest go to
// DefWindowProcW first, so that size and visibility have changed before after_message fits the
// view.
LRESULT CALLBACK WindowsShell::page_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* record = reinterpret_cast<Record*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr) return DefWindowProcW(window, message, w, l);
  if (const auto handled = record->shell->page_message(*record, message, w, l)) return *handled;
  const LRESULT result = DefWindowProcW(window, message, w, l);
  record->shell->after_message(*record, message);
  return result;
}

// The maker's procedure runs first through DefSubclassProc; the shell only follows size,
// visibility, moves and focus.
LRESULT CALLBACK WindowsShell::adopted_procedure(HWND window, UINT message, WPARAM w, LPARAM l,
                                                 UINT_PTR, DWORD_PTR data) {
  auto* record = reinterpret_cast<Record*>(data);
  if (message == WM_DESTROY) {
    // The window's maker hears of its end too; the shell forgets it afterwards.
    const LRESULT result = DefSubclassProc(window, message, w, l);
    RemoveWindowSubclass(window, adopted_procedure, ADOPTED_SUBCLASS);
    // window_gone erases the record, so nothing after this line may use `record`.
    record->shell->window_gone(record->label);
    return result;
  }
  const LRESULT result = DefSubclassProc(window, message, w, l);
  record->shell->after_message(*record, message);
  if (message == WM_SETFOCUS && record->view) record->view->focus();
  return result;
}

std::optional<LRESULT> WindowsShell::page_message(Record& record, UINT message, WPARAM w,
                                                  LPARAM l) {
  switch (message) {
    // A limit is set only for a side whose minimum is positive. The logical minimum is scaled at
    // the window's current DPI.
    case WM_GETMINMAXINFO: {
      if (record.design.min_width <= 0 && record.design.min_height <= 0) return std::nullopt;
      const SIZE smallest = outer_size(window_style(record.design), record.design.min_width,
                                       record.design.min_height, GetDpiForWindow(record.window));
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      if (record.design.min_width > 0) limits->ptMinTrackSize.x = smallest.cx;
      if (record.design.min_height > 0) limits->ptMinTrackSize.y = smallest.cy;
      return 0;
    }
    case WM_DPICHANGED: {
      // A window the user drags to a screen of another scale keeps its logical size there.
      if (!record.design.decorated) return std::nullopt;
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(record.window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (record.view) record.view->focus();
      return 0;
    // This returns without calling after_message, because window_gone has already freed the
    // record.
    case WM_DESTROY:
      window_gone(record.label);
      return 0;
    default:
      (void)w;
      return std::nullopt;
  }
}

void WindowsShell::after_message(Record& record, UINT message) {
  if (!record.view) return;
  // These three messages cover moves, resizes, minimising and showing. The view renders only while
  // the window is visible and not minimised, then is resized to the client area.
  if (message == WM_WINDOWPOSCHANGED || message == WM_SIZE || message == WM_SHOWWINDOW) {
    // Hidden and minimised windows' pages stop rendering.
    record.view->set_visible(IsWindowVisible(record.window) && !IsIconic(record.window));
    record.view->fit();
  }
  if (message == WM_MOVE) record.view->moved();
}

void WindowsShell::window_gone(const std::string& label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // Clearing the user data of the shell's own windows sends later messages, such as WM_NCDESTROY,
  // to DefWindowProcW instead of to the freed record. A second call for the same label finds
  // nothing and returns.
  if (!it->second->adopted) SetWindowLongPtrW(it->second->window, GWLP_USERDATA, 0);
  windows_.erase(it);  // closes the page's view
  // The last window closed: the run ends only if the application allows it.
  if (windows_.empty() && exit_request_ && exit_request_(std::nullopt)) PostQuitMessage(0);
}

bool WindowsShell::present_window(const std::string& label) {
  Record* record = find(label);
  if (record == nullptr) return false;
  // A minimised window is restored first, so SW_SHOW brings it back at its normal size.
  if (IsIconic(record->window)) ShowWindow(record->window, SW_RESTORE);
  ShowWindow(record->window, SW_SHOW);
  SetForegroundWindow(record->window);
  if (record->view) record->view->focus();
  return true;
}

bool WindowsShell::place_window(const std::string& label, std::int32_t x, std::int32_t y,
                                double width, double height) {
  Record* record = find(label);
  if (record == nullptr) return false;
  // The inside's logical size at the scale of the screen the corner lands on.
  const UINT dpi = monitor_dpi(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST));
  const SIZE size = outer_size(window_style(record->design), width, height, dpi);
  SetWindowPos(record->window, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

bool WindowsShell::hide_window(const std::string& label) {
  Record* record = find(label);
  if (record == nullptr) return false;
  ShowWindow(record->window, SW_HIDE);
  return true;
}

bool WindowsShell::window_visible(const std::string& label) const {
  const Record* record = find(label);
  return record != nullptr && IsWindowVisible(record->window);
}

bool WindowsShell::window_active(const std::string& label) const {
  const Record* record = find(label);
  return record != nullptr && GetForegroundWindow() == record->window;
}

bool WindowsShell::destroy_window(const std::string& label) {
  Record* record = find(label);
  if (record == nullptr) return false;
  // For the shell's own windows, WM_DESTROY has already erased the record here, so the window_gone
  // below finds nothing; `record` must not be read after this line.
  DestroyWindow(record->window);  // WM_DESTROY removes the record
  // A window of another thread cannot be destroyed from here: forget it all the same.
  window_gone(label);
  return true;
}

std::vector<std::string> WindowsShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, record] : windows_) labels.push_back(label);
  return labels;
}

void WindowsShell::emit(std::string_view event, const std::string& payload,
                        const std::optional<std::string>& label) {
  // The script is built once on the calling thread, while windows_ is walked on the UI thread.
  // With a label only that window gets the script; without one, every window that has a view.
  run_on_ui([this, script = web::event_script(event, payload), label] {
    for (const auto& [l, record] : windows_) {
      if (label && *label != l) continue;
      if (record->view) record->view->run_script(script);
    }
  });
}

void WindowsShell::run_on_ui(std::function<void()> task) {
  {
    // The lock guards tasks_ against threads queuing at the same time.
    std::lock_guard guard(tasks_lock_);
    tasks_.push_back(std::move(task));
  }
  // A full message queue drops the post, not the task: the next post runs it.
  PostMessageW(tasks_window_, WM_LUMEIRA_TASKS, 0, 0);
}

void WindowsShell::run_tasks() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard guard(tasks_lock_);
    // Swapping under the lock lets the tasks run without holding it. Tasks queued while these run
    // wait for their own post.
    ready.swap(tasks_);
  }
  for (auto& task : ready) task();
}

void WindowsShell::run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // The timer id is also the key in timers_. The delay is clamped to 0 through 0x7FFFFFFF
  // milliseconds, so a negative delay fires as soon as possible.
  const UINT_PTR id = next_timer_++;
  timers_[id] = std::move(task);
  SetTimer(tasks_window_, id,
           static_cast<UINT>(std::clamp<std::int64_t>(delay.count(), 0, 0x7FFFFFFF)), nullptr);
}

void WindowsShell::run_timer(UINT_PTR id) {
  // Killing the timer first makes it fire once. The task is moved out and erased before it runs,
  // so it may schedule new timers.
  KillTimer(tasks_window_, id);
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  auto task = std::move(it->second);
  timers_.erase(it);
  task();
}

LRESULT CALLBACK WindowsShell::tasks_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<WindowsShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shell != nullptr) {
    if (message == WM_LUMEIRA_TASKS) {
      shell->run_tasks();
      return 0;
    }
    if (message == WM_TIMER) {
      shell->run_timer(static_cast<UINT_PTR>(w));
      return 0;
    }
    // The shell pointer is dropped at WM_DESTROY, so later messages no longer reach the shell.
    if (message == WM_DESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  return DefWindowProcW(window, message, w, l);
}

void WindowsShell::exit(int code) {
  // A callback that refuses the exit keeps the loop running; with no callback the exit is
  // immediate.
  if (exit_request_ && !exit_request_(code)) return;
  PostQuitMessage(code);
}

int WindowsShell::run() {
  MSG message;
  for (;;) {
    // GetMessageW returns 0 on WM_QUIT, whose wParam carries the exit code, and -1 on error, which
    // is reported as 1.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 1;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace lumeira::platform::windows
