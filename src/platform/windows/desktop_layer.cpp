/*
 * Puts sky windows behind the desktop icons on Windows. It finds the shell's wallpaper layer (a
 * WorkerW inside Progman beside the icon view, or the classic top-level WorkerW), reads the
 * monitors with their scales, and creates, attaches, hides and destroys one window per label. A
 * WindowsDesktop owns its Sky records in skies_, while a process-wide registry copies each label's
 * window and design for the webview host on other threads; WM_NCDESTROY removes a label from both.
 * create must run before attach, and attach needs the layer that find_layer found to still be
 * there and of the same kind.
 */
#include "platform/windows/desktop_layer.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/windows/text.hpp"
#include "wallpaper/shell_layer.hpp"

namespace lumeira::platform::windows {

// The styles a sky window is attached with, as numbers: WS_CHILD, WS_CLIPSIBLINGS and
// WS_CLIPCHILDREN added (0x46000000) and every other bit kept but the frame's and the
// pop-up's (mask 0x3930FFFF); WS_EX_NOACTIVATE and WS_EX_TOOLWINDOW added (0x08000080), or in
// layered mode also WS_EX_LAYERED and WS_EX_TRANSPARENT (0x080800A0), and six extended bits
// dropped (0x08440190).
static_assert(child_style(0) == 0x46000000);
static_assert(child_style(0xFFFFFFFF) == (0x3930FFFF | 0x46000000));
static_assert(child_ex_style(0, false) == 0x08000080);
static_assert(child_ex_style(0, true) == 0x080800A0);
// With every bit set, subtracting 0x08440190 clears the six dropped bits, and the two added bits
// (0x08000000 and 0x80) lie within them, so adding 0x08000080 sets them again.
static_assert(child_ex_style(0xFFFFFFFF, false) == 0xFFFFFFFF - 0x08440190 + 0x08000080);

// The window procedure reaches its desktop through `owner` and hands `design` to the host's fill;
// `parent` is what state compares against later.
struct WindowsDesktop::Sky {
  WindowsDesktop* owner = nullptr;
  SkyWindowDesign design;
  HWND window = nullptr;
  HWND parent = nullptr;  // set once attached
  bool hidden = false;    // hidden on purpose
};

namespace {

// The sky windows of the process by label, for the webview host on any thread.
struct Registry {
  std::mutex lock;
  // The design is kept as a copy, so readers on other threads never touch a Sky the desktop may
  // free.
  std::map<std::string, std::pair<HWND, SkyWindowDesign>> skies;
};
Registry& registry() {
  // A function-local static, built on first use.
  static Registry instance;
  return instance;
}

bool has_child(HWND parent, const wchar_t* class_name) {
  return FindWindowExW(parent, nullptr, class_name, nullptr) != nullptr;
}

// Passed along in the ShellLayer so the placement can account for a right-to-left parent.
bool is_mirrored(HWND window) {
  return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

// Progman holding its icon view and a WorkerW itself (each the first child of its class).
std::optional<ShellLayer> raised_layer(HWND progman) {
  // The raised layout counts only when Progman holds both the icon view and a WorkerW; with either
  // missing, the caller asks the shell or falls back to the classic layout.
  HWND view = FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr);
  if (view == nullptr || !has_child(progman, L"WorkerW")) return std::nullopt;
  return ShellLayer{std::string(wallpaper::LAYER_RAISED), progman, view, is_mirrored(progman)};
}

std::wstring class_of(HWND window) {
  wchar_t name[257];
  // 257 fits the longest class name Windows allows (256) plus the terminator; a failed read gives
  // an empty name.
  const int length = GetClassNameW(window, name, 257);
  return std::wstring(name, length > 0 ? length : 0);
}

std::optional<ShellLayer> classic_layer() {
  std::vector<HWND> handles;
  // EnumWindows walks top-level windows from the top of the z-order down; classic_parent answers
  // an index into that same order, which is why handles[*parent] is the chosen window.
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&handles));
  std::vector<wallpaper::TopWindow> z_order;
  z_order.reserve(handles.size());
  for (HWND window : handles) {
    z_order.push_back({narrow(class_of(window)), has_child(window, L"SHELLDLL_DefView")});
  }
  const auto parent = wallpaper::classic_parent(z_order);
  if (!parent) return std::nullopt;
  HWND worker = handles[*parent];
  // The classic layer has no window to insert after, so attach puts skies at the top of the
  // worker's children.
  return ShellLayer{std::string(wallpaper::LAYER_CLASSIC), worker, nullptr, is_mirrored(worker)};
}

std::optional<std::string> environment(const wchar_t* name) {
  // A call with no buffer answers the size including the terminator, or 0 when the variable is not
  // set.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  // The second call answers the length without the terminator; a length that no longer fits means
  // the value grew between the two calls.
  if (length == 0 || length >= size) return std::nullopt;  // changed meanwhile
  value.resize(length);
  return narrow(value);
}

// GetDpiForMonitor (Windows 8.1 and later), looked up once.
using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
DpiForMonitor dpi_for_monitor() {
  // Looked up once per process; shcore.dll stays loaded, and a system without the export gets
  // nullptr and the fallback below.
  static const DpiForMonitor found = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<DpiForMonitor>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return found;
}

double monitor_scale(HMONITOR monitor) {
  constexpr int EFFECTIVE_DPI = 0;  // MDT_EFFECTIVE_DPI
  UINT x = 0;
  UINT y = 0;
  if (const auto dpi = dpi_for_monitor();
      dpi && SUCCEEDED(dpi(monitor, EFFECTIVE_DPI, &x, &y)) && x > 0) {
    // 96 DPI is a scale of 1.0: a monitor at 144 DPI answers 1.5.
    return x / 96.0;
  }
  // The system's one scale before per-monitor scales existed.
  HDC screen = GetDC(nullptr);
  // A failed device context or capability read falls back to a scale of 1.0.
  const int system = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return system > 0 ? system / 96.0 : 1.0;
}

struct MonitorRead {
  wallpaper::ScreenInfo screen;
  bool primary = false;
};

std::vector<MonitorRead> read_monitors() {
  std::vector<MonitorRead> found;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(monitor, &info)) return TRUE;
        const RECT& r = info.rcMonitor;
        const RECT& w = info.rcWork;
        MonitorRead read;
        // Size comes from the edges: rcMonitor {-1920, 0, 0, 1080} gives x -1920, width 1920 and
        // height 1080. The work area is stored as a position and size, not as edges.
        read.screen.width = static_cast<std::uint32_t>(r.right - r.left);
        read.screen.height = static_cast<std::uint32_t>(r.bottom - r.top);
        read.screen.x = r.left;
        read.screen.y = r.top;
        read.screen.work_area = {w.left, w.top, w.right - w.left, w.bottom - w.top};
        read.screen.scale = monitor_scale(monitor);
        // Only read_primary_position reads this flag; read_screens drops it.
        read.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        reinterpret_cast<std::vector<MonitorRead>*>(data)->push_back(read);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

bool sky_class_registered(HINSTANCE module) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // Lets create register the class once per process rather than once per desktop.
  return GetClassInfoExW(module, SKY_CLASS, &existing) != FALSE;
}

}  // namespace

// Any thread; an unknown label answers nullptr.
HWND sky_window(const std::string& label) {
  auto& skies = registry();
  std::lock_guard guard(skies.lock);
  const auto found = skies.skies.find(label);
  return found == skies.skies.end() ? nullptr : found->second.first;
}

std::optional<SkyWindowDesign> sky_design(const std::string& label) {
  auto& skies = registry();
  std::lock_guard guard(skies.lock);
  const auto found = skies.skies.find(label);
  if (found == skies.skies.end()) return std::nullopt;
  // Returned as a copy, so the caller keeps it after the lock is released.
  return found->second.second;
}

void restore_desktop_picture() {
  // MAX_PATH doubled, as the shell itself allows for the picture's path.
  wchar_t path[520] = {};
  // Setting the current picture path again makes the shell redraw its own picture; if it cannot be
  // read, nothing is changed.
  if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, 520, path, 0)) return;
  SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path, 0);
}

namespace {

// Makes Progman put up the worker window behind the icons; what it answers says nothing.
void spawn_worker(HWND progman) {
  DWORD_PTR ignored = 0;
  // The timeout keeps a hung shell from blocking the caller. Success is judged afterwards by
  // looking for the raised layout again, not by the answer.
  SendMessageTimeoutW(progman, SPAWN_WORKER_MESSAGE, SPAWN_WORKER_WPARAM, SPAWN_WORKER_LPARAM,
                      SMTO_NORMAL, SPAWN_WORKER_TIMEOUT_MS, &ignored);
}

}  // namespace

void ask_shell_for_layer() {
  HWND progman = FindWindowW(L"Progman", nullptr);
  // Sends the request only when the raised layout is not there yet.
  if (progman != nullptr && !raised_layer(progman)) spawn_worker(progman);
}

// Tries the raised layout first, then, if asked, spawns the worker and tries again, and otherwise
// falls back to the classic layout.
std::optional<ShellLayer> find_shell_layer(bool ask) {
  HWND progman = FindWindowW(L"Progman", nullptr);
  if (progman == nullptr) return std::nullopt;
  if (auto layer = raised_layer(progman)) return layer;
  if (ask) {
    spawn_worker(progman);
    if (auto layer = raised_layer(progman)) return layer;
  }
  return classic_layer();
}

std::vector<wallpaper::ScreenInfo> read_screens() {
  std::vector<wallpaper::ScreenInfo> screens;
  for (const auto& read : read_monitors()) screens.push_back(read.screen);
  return screens;
}

std::optional<wallpaper::Point> read_primary_position() {
  for (const auto& read : read_monitors()) {
    // The first monitor flagged as primary; none when no monitor carries the flag.
    if (read.primary) return wallpaper::Point{read.screen.x, read.screen.y};
  }
  return std::nullopt;
}

WindowsDesktop::WindowsDesktop(SkyHost host) : host_(std::move(host)) {}

WindowsDesktop::~WindowsDesktop() {
  std::vector<HWND> windows;
  // Handles are collected first because each DestroyWindow runs forget, which erases from skies_
  // and would break a loop over it.
  for (const auto& [label, sky] : skies_) windows.push_back(sky->window);
  // Each window's last message takes it out of the list.
  for (HWND window : windows) DestroyWindow(window);
  // Whatever is still listed survived DestroyWindow. Clearing its user data keeps window_proc from
  // reaching a Sky that is freed along with skies_.
  for (const auto& [label, sky] : skies_) {
    // Made on another thread, which must destroy it: it no longer reaches us.
    SetWindowLongPtrW(sky->window, GWLP_USERDATA, 0);
    std::lock_guard guard(registry().lock);
    registry().skies.erase(label);
  }
}

std::optional<wallpaper::LayerInfo> WindowsDesktop::find_layer() {
  // Progman was asked on the placement's thread (ask_for_layer).
  layer_ = find_shell_layer(false);
  if (!layer_) return std::nullopt;
  // Layered mode depends on the layer kind and the LUMEIRA_LAYERED variable; attach reads it for
  // the extended style and the alpha.
  layered_ = wallpaper::layered_mode(layer_->kind,
                                     wallpaper::layered_forced(environment(L"LUMEIRA_LAYERED")));
  return wallpaper::LayerInfo{layer_->kind, layer_->mirrored};
}

std::vector<wallpaper::ScreenInfo> WindowsDesktop::screens() { return read_screens(); }

std::optional<wallpaper::Point> WindowsDesktop::primary_position() {
  return read_primary_position();
}

LRESULT CALLBACK WindowsDesktop::window_proc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  // WM_NCCREATE carries the Sky passed to CreateWindowExW; it is stored so later messages find it.
  // Messages before it see null and go straight to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* sky = reinterpret_cast<Sky*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (sky != nullptr) {
    switch (message) {
      case WM_MOUSEACTIVATE:
        // Clicking the sky never takes the focus from where it was.
        return MA_NOACTIVATE;
      case WM_SIZE:
        // The low and high words of lparam are the new client width and height.
        if (sky->owner->host_.resized) {
          sky->owner->host_.resized(window, LOWORD(lparam), HIWORD(lparam));
        }
        break;
      case WM_DESTROY:
        // Runs while the window still exists, so the host can let go of what it put into it.
        if (sky->owner->host_.released) sky->owner->host_.released(window);
        break;
      case WM_NCDESTROY: {
        // User data is cleared and the label copied first: forget frees the Sky, design.label
        // included.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        const std::string label = sky->design.label;
        sky->owner->forget(label);
        break;
      }
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The registry entry goes first, under its lock; erasing from skies_ then frees the Sky.
void WindowsDesktop::forget(const std::string& label) {
  {
    std::lock_guard guard(registry().lock);
    registry().skies.erase(label);
  }
  skies_.erase(label);
}

std::optional<std::string> WindowsDesktop::create(const std::string& label,
                                                  const std::string& start_script) {
  // Duplicate labels are refused before anything is made.
  if (skies_.contains(label)) return "a window labelled " + label + " already exists";
  HINSTANCE module = GetModuleHandleW(nullptr);
  if (!sky_class_registered(module)) {
    WNDCLASSEXW sky_class{};
    sky_class.cbSize = sizeof sky_class;
    sky_class.lpfnWndProc = &WindowsDesktop::window_proc;
    sky_class.hInstance = module;
    sky_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Lives as long as the class, for the life of the process.
    sky_class.hbrBackground = CreateSolidBrush(SKY_BACKGROUND);
    sky_class.lpszClassName = SKY_CLASS;
    // A class already registered meanwhile is accepted.
    if (!RegisterClassExW(&sky_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return "the sky window class was not registered: " + error_text(GetLastError());
    }
  }
  auto sky = std::make_unique<Sky>();
  sky->owner = this;
  sky->design.label = label;
  sky->design.start_script = start_script;
  Sky* made = sky.get();
  // skies_ owns the Sky before the window exists. If creation fails after WM_NCCREATE,
  // WM_NCDESTROY runs forget on this entry, and the erase below then finds nothing.
  skies_[label] = std::move(sky);
  // Hidden, out of the task switcher and never activated until it is attached.
  HWND window =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, SKY_CLASS, widen(SKY_TITLE).c_str(),
                      WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, made);
  if (window == nullptr) {
    const auto error = error_text(GetLastError());
    skies_.erase(label);
    return error;
  }
  made->window = window;
  {
    std::lock_guard guard(registry().lock);
    // Registered before fill, so the host can already find the window by its label.
    registry().skies[label] = {window, made->design};
  }
  if (host_.fill) {
    if (auto error = host_.fill(window, made->design)) {
      // Destroying the window sends WM_NCDESTROY, whose forget removes both entries.
      DestroyWindow(window);
      return error;
    }
  }
  return std::nullopt;
}

std::optional<std::string> WindowsDesktop::attach(const std::string& label, std::size_t /*index*/,
                                                  const wallpaper::ScreenInfo& screen,
                                                  const wallpaper::LayerInfo& layer) {
  const auto found = skies_.find(label);
  if (found == skies_.end()) return std::string("the window is gone");
  Sky& sky = *found->second;
  // The layer must be the one find_layer found: the same kind, with its parent window still alive.
  if (!layer_ || layer_->kind != layer.kind || !IsWindow(layer_->parent)) {
    return std::string("the desktop layer is gone");
  }
  HWND window = sky.window;
  HWND parent = layer_->parent;
  const auto failed = [] { return error_text(GetLastError()); };

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  // SetWindowLongPtrW answers the previous value, which may be 0, so only a nonzero last error
  // counts as failure.
  SetLastError(0);
  if (!SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG>(child_style(style))) &&
      GetLastError() != 0) {
    return failed();
  }
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  SetLastError(0);
  if (!SetWindowLongPtrW(window, GWL_EXSTYLE,
                         static_cast<LONG>(child_ex_style(ex_style, layered_))) &&
      GetLastError() != 0) {
    return failed();
  }
  // Full opacity (255); a layered window is not drawn until its attributes are set.
  if (layered_ && !SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA)) return failed();
  SetLastError(0);
  if (!SetParent(window, parent) && GetLastError() != 0) return failed();

  // The far corner is added in 64 bits before narrowing back: x -1920 with width 1920 gives 0.
  POINT corners[2] = {{screen.x, screen.y},
                      {static_cast<LONG>(screen.x + std::int64_t{screen.width}),
                       static_cast<LONG>(screen.y + std::int64_t{screen.height})}};
  SetLastError(0);
  // Turns screen coordinates into the parent's client coordinates. A return of 0 can also mean no
  // offset, hence the cleared last error.
  if (!MapWindowPoints(HWND_DESKTOP, parent, corners, 2) && GetLastError() != 0) return failed();
  const auto box = wallpaper::child_box(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  // In the raised layout the sky goes right after the layer's insert_after window; in the classic
  // one, on top of the worker's children.
  HWND after = layer_->kind == wallpaper::LAYER_RAISED ? layer_->insert_after : HWND_TOP;
  if (!SetWindowPos(window, after, box.left, box.top, box.width, box.height,
                    SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE)) {
    return failed();
  }
  // Recorded so state can notice a sky later moved out of the layer.
  sky.parent = parent;
  sky.hidden = false;
  return std::nullopt;
}

void WindowsDesktop::destroy(const std::string& label) {
  // Its last message takes it out of the list.
  if (HWND found = window(label)) DestroyWindow(found);
}

void WindowsDesktop::hide(const std::string& label) {
  const auto found = skies_.find(label);
  if (found == skies_.end()) return;
  // The flag lets state tell hidden_by_us apart from shown.
  found->second->hidden = true;
  ShowWindow(found->second->window, SW_HIDE);
}

void WindowsDesktop::show(const std::string& label) {
  const auto found = skies_.find(label);
  if (found == skies_.end()) return;
  found->second->hidden = false;
  // Shown without activation, so the focus stays where it was.
  ShowWindow(found->second->window, SW_SHOWNOACTIVATE);
}

wallpaper::SkyState WindowsDesktop::state(const std::string& label) {
  const auto found = skies_.find(label);
  // Gone when the label is unknown or its window no longer exists.
  if (found == skies_.end() || !IsWindow(found->second->window)) return wallpaper::SkyState::gone;
  const Sky& sky = *found->second;
  // Out of the layer: never attached, the layer's window gone, or moved elsewhere.
  if (sky.parent == nullptr || !IsWindow(sky.parent) || GetParent(sky.window) != sky.parent) {
    return wallpaper::SkyState::unmapped;
  }
  return sky.hidden ? wallpaper::SkyState::hidden_by_us : wallpaper::SkyState::shown;
}

// An unknown label answers nullptr.
HWND WindowsDesktop::window(const std::string& label) const {
  const auto found = skies_.find(label);
  return found == skies_.end() ? nullptr : found->second->window;
}

}  // namespace lumeira::platform::windows
