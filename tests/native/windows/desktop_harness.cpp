#include "desktop_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace desktop_test {

namespace {

constexpr UINT RUN_TASK = WM_APP + 1;

HDESK own_desktop() {
  static const HDESK desktop = [] {
    wchar_t name[64];
    std::swprintf(name, 64, L"lumeira-test-%lu", GetCurrentProcessId());
    HDESK made = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (made == nullptr) {
      std::fprintf(stderr, "no desktop of our own: error %lu\n", GetLastError());
      std::abort();
    }
    return made;
  }();
  return desktop;
}

// Every test of the program runs on a desktop of the process's own.
class OwnDesktop : public ::testing::Environment {
 public:
  void SetUp() override { join_own_desktop(); }
};
[[maybe_unused]] const auto* const own = ::testing::AddGlobalTestEnvironment(new OwnDesktop);

HINSTANCE module() { return GetModuleHandleW(nullptr); }

void register_plain(const wchar_t* name, WNDPROC proc = DefWindowProcW) {
  WNDCLASSW plain{};
  plain.lpfnWndProc = proc;
  plain.hInstance = module();
  plain.lpszClassName = name;
  RegisterClassW(&plain);  // made by an earlier shell of the same process: it serves again
}

void run_task(LPARAM lparam) {
  std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
  (*task)();
}

}  // namespace

void join_own_desktop() {
  if (GetThreadDesktop(GetCurrentThreadId()) == own_desktop()) return;
  if (!SetThreadDesktop(own_desktop())) {
    std::fprintf(stderr, "the test desktop not joined: error %lu\n", GetLastError());
    std::abort();
  }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    // Wakes for a message at once; conditions changed by other threads are looked at again
    // every 20 ms.
    MsgWaitForMultipleObjectsEx(0, nullptr,
                                static_cast<DWORD>(std::min<long long>(left.count(), 20)),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

UiTasks::UiTasks() {
  register_plain(L"LumeiraTestTasks", &UiTasks::window_proc);
  window_ = CreateWindowExW(0, L"LumeiraTestTasks", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            module(), nullptr);
}

UiTasks::~UiTasks() {
  MSG message;
  while (PeekMessageW(&message, window_, RUN_TASK, RUN_TASK, PM_REMOVE)) {
    std::unique_ptr<std::function<void()>> dropped(
        reinterpret_cast<std::function<void()>*>(message.lParam));
  }
  DestroyWindow(window_);
}

void UiTasks::run(std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  if (!PostMessageW(window_, RUN_TASK, 0, reinterpret_cast<LPARAM>(held))) delete held;
}

LRESULT CALLBACK UiTasks::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == RUN_TASK) {
    run_task(lparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Lines::add(std::string_view line) {
  std::lock_guard guard(lock_);
  lines_.emplace_back(line);
}

bool Lines::has(const std::string& line) const { return count(line) > 0; }

std::size_t Lines::count(const std::string& line) const {
  std::lock_guard guard(lock_);
  return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

std::vector<std::string> Lines::all() const {
  std::lock_guard guard(lock_);
  return lines_;
}

std::string Lines::joined() const {
  std::string out;
  for (const auto& line : all()) out += line + "\n";
  return out;
}

StandInShell::StandInShell(Layout layout, RECT area, bool mirrored_worker)
    : layout_(layout), area_(area), mirrored_worker_(mirrored_worker) {
  release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  answer_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::promise<void> ready;
  auto made = ready.get_future();
  thread_ = std::thread([this, &ready] { run(ready); });
  made.wait();
}

StandInShell::~StandInShell() {
  SetEvent(release_);
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  thread_.join();
  CloseHandle(release_);
  CloseHandle(answer_);
}

HWND StandInShell::worker() const {
  std::lock_guard guard(lock_);
  return worker_;
}

void StandInShell::hold_answers() {
  std::lock_guard guard(lock_);
  holding_ = true;
}

void StandInShell::answer() { SetEvent(answer_); }

int StandInShell::asked() const {
  std::lock_guard guard(lock_);
  return asked_;
}

void StandInShell::on_shell(std::function<void()> task) {
  std::promise<void> done;
  auto finished = done.get_future();
  auto* held = new std::function<void()>([&] {
    task();
    done.set_value();
  });
  if (!PostThreadMessageW(thread_id_, RUN_TASK, 0, reinterpret_cast<LPARAM>(held))) {
    delete held;
    return;
  }
  finished.wait();
}

void StandInShell::run(std::promise<void>& ready) {
  join_own_desktop();
  thread_id_ = GetCurrentThreadId();
  register_classes();
  const int width = area_.right - area_.left;
  const int height = area_.bottom - area_.top;
  // The shell's top-level windows stay hidden: Wine restacks shown ones as their X windows
  // map, now and then out of the order set here, while hidden ones keep it.
  progman_ =
      CreateWindowExW(WS_EX_NOACTIVATE, L"Progman", L"Program Manager", WS_POPUP | WS_CLIPCHILDREN,
                      area_.left, area_.top, width, height, nullptr, nullptr, module(), this);
  icon_view_ = CreateWindowExW(0, L"SHELLDLL_DefView", L"", WS_CHILD | WS_VISIBLE, 0, 0, width,
                               height, progman_, nullptr, module(), nullptr);
  if (layout_ == Layout::raised) spawn_worker();
  if (layout_ == Layout::classic) {
    // A WorkerW of no use, above everything: the one wanted is the one after the icon view.
    decoy_ =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"WorkerW", L"", WS_POPUP, area_.left,
                        area_.top, width, height, nullptr, nullptr, module(), nullptr);
  }
  // The thread's message queue exists once it has made a window.
  ready.set_value();
  if (layout_ == Layout::hung) {
    WaitForSingleObject(release_, INFINITE);
  } else {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.hwnd == nullptr && message.message == RUN_TASK) {
        run_task(message.lParam);
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  for (HWND window : {worker_, decoy_, progman_}) {
    if (window != nullptr && IsWindow(window)) DestroyWindow(window);
  }
  for (HWND window : holders_) {
    if (IsWindow(window)) DestroyWindow(window);
  }
}

void StandInShell::register_classes() {
  register_plain(L"Progman", &StandInShell::progman_proc);
  register_plain(L"SHELLDLL_DefView");
  register_plain(L"WorkerW");
}

void StandInShell::spawn_worker() {
  const int width = area_.right - area_.left;
  const int height = area_.bottom - area_.top;
  const DWORD ex_style = mirrored_worker_ ? WS_EX_LAYOUTRTL : 0;
  HWND made = nullptr;
  if (layout_ == Layout::classic) {
    // The icon view moves into a WorkerW of its own, and the one behind the icons comes
    // right after it.
    HWND holder =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"WorkerW", L"", WS_POPUP, area_.left,
                        area_.top, width, height, nullptr, nullptr, module(), nullptr);
    holders_.push_back(holder);
    SetParent(icon_view_, holder);
    made = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | ex_style, L"WorkerW", L"",
                           WS_POPUP | WS_CLIPCHILDREN, area_.left, area_.top, width, height,
                           nullptr, nullptr, module(), nullptr);
    SetWindowPos(made, holder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(decoy_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    made = CreateWindowExW(ex_style, L"WorkerW", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                           progman_, nullptr, module(), nullptr);
    // Behind the icon view, as the shell keeps it.
    SetWindowPos(made, icon_view_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  std::lock_guard guard(lock_);
  worker_ = made;
}

LRESULT CALLBACK StandInShell::progman_proc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<StandInShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shell != nullptr && message == 0x052C) {
    if (wparam == 0x0D && lparam == 1) {
      bool holding = false;
      {
        std::lock_guard guard(shell->lock_);
        ++shell->asked_;
        holding = shell->holding_;
      }
      if (holding) WaitForSingleObject(shell->answer_, 5000);
      const bool makes =
          shell->layout_ == Layout::classic || shell->layout_ == Layout::raised_on_asking;
      if (makes && shell->worker() == nullptr) shell->spawn_worker();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

std::string top_windows() {
  std::string out;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[64];
        const int length = GetClassNameW(window, name, 64);
        auto& text = *reinterpret_cast<std::string*>(data);
        for (int i = 0; i < length; ++i) text += static_cast<char>(name[i] < 128 ? name[i] : '?');
        if (FindWindowExW(window, nullptr, L"SHELLDLL_DefView", nullptr)) text += "+view";
        text += IsWindowVisible(window) ? " " : "(hidden) ";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

RECT primary_monitor() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcMonitor;
}

}  // namespace desktop_test
