#pragma once
// The tray icon on Windows: a notification-area icon (Shell_NotifyIconW, version 4) owned by a
// hidden top-level window of our own, which receives the icon's clicks and the shell's
// broadcasts. It is a top-level window rather than a message-only one because only top-level
// windows hear "TaskbarCreated" (Explorer started again: the icon is added anew) and
// WM_SETTINGCHANGE "ImmersiveColorSet" (the taskbar's theme changed: the picture follows).
//
// The icon is known to the shell by that window and the id 1, not by a GUID: the shell ties a
// GUID to the executable's path, and a copy moved elsewhere could then never add its icon.
//
// Everything here runs on the user-interface thread, which must pump messages.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tray/tray.hpp"

namespace lumeira::platform::windows {

/// The two pictures: dark grey for a light taskbar, white for a dark one.
enum class IconVariant { dark_grey, white };

/// Where the taskbar's theme is kept, under the current user's hive.
inline constexpr const wchar_t* PERSONALIZE_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t* LIGHT_THEME_VALUE = L"SystemUsesLightTheme";

/// `SystemUsesLightTheme` as a double word, none when it is missing or of another type.
std::optional<std::uint32_t> read_light_theme(HKEY root = HKEY_CURRENT_USER,
                                              const wchar_t* key = PERSONALIZE_KEY);
/// Dark grey only when the value reads as exactly 1; white otherwise, unreadable included.
IconVariant variant_for(std::optional<std::uint32_t> system_uses_light_theme);

/// One picture of an .ico file: where its bytes are and its size.
struct IcoEntry {
  std::size_t offset = 0;
  std::size_t size = 0;
  int width = 0;
  int height = 0;
};
/// The entry to draw at `wanted` pixels a side: that size when the file has it, else the
/// smallest larger one, else the largest. None when the bytes are not a whole icon file.
std::optional<IcoEntry> choose_ico_entry(std::span<const std::uint8_t> ico, int wanted);

/// The built-in tray picture of a variant at `size` pixels a side, or null when it cannot be
/// made. The caller destroys it (DestroyIcon).
HICON load_tray_picture(IconVariant variant, int size);

/// True when the menu's words read right to left: the first letter of strong direction in its
/// labels is Arabic, Hebrew, Syriac or Thaana. The menu is then laid out right to left.
bool menu_reads_right_to_left(const std::vector<tray::MenuItem>& items);

/// The popup menu for `items`: command ids 1, 2, … in the items' order (separators included),
/// "&" shown as itself rather than as an access key, check items checked as they say, right to
/// left when asked. Null when the system cannot make it.
HMENU build_popup_menu(const std::vector<tray::MenuItem>& items, bool right_to_left);

struct TrayIconOptions {
  /// One line to the application log.
  std::function<void(std::string_view)> log;
  /// Where `SystemUsesLightTheme` is read (tests point it elsewhere).
  HKEY theme_root = HKEY_CURRENT_USER;
  std::wstring theme_key = PERSONALIZE_KEY;
};

/// The Windows icon. Its window and state are visible to tests; the application knows it only
/// as a `tray::TrayIcon`.
class NotifyIcon final : public tray::TrayIcon, public std::enable_shared_from_this<NotifyIcon> {
 public:
  static constexpr UINT ICON_ID = 1;

  NotifyIcon(tray::IconHandlers handlers, TrayIconOptions options);
  ~NotifyIcon() override;
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;

  void set_tooltip(const std::string& text) override;
  void set_menu(const std::vector<tray::MenuItem>& items) override;
  /// The icon's rectangle from the shell; where the shell cannot tell it, the point of the
  /// last click as a rectangle of no size; none before any click there.
  std::optional<tray::IconRect> rectangle() override;

  /// The hidden window that owns the icon.
  HWND window() const { return window_; }
  /// Whether the shell holds the icon now.
  bool added() const { return added_; }
  IconVariant variant() const { return variant_; }
  /// The menu a right click opens (owned by the icon), and whether it reads right to left.
  HMENU menu() const { return menu_; }
  bool menu_right_to_left() const { return menu_rtl_; }
  std::wstring tooltip() const { return tooltip_; }

  // From the window procedure.
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  friend std::shared_ptr<tray::TrayIcon> make_tray_icon(tray::IconHandlers, TrayIconOptions);
  void start();
  void say(std::string_view line) const {
    if (options_.log) options_.log(line);
  }
  NOTIFYICONDATAW data(UINT flags) const;
  bool add();
  void load_picture();
  void theme_changed();
  void open_menu(POINT at);
  void activate(POINT at);

  tray::IconHandlers handlers_;
  TrayIconOptions options_;
  HWND window_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
  bool add_failure_said_ = false;
  IconVariant variant_ = IconVariant::white;
  HICON picture_ = nullptr;
  std::wstring tooltip_ = L"Lumeira";
  std::vector<tray::MenuItem> items_;
  HMENU menu_ = nullptr;
  bool menu_rtl_ = false;
  bool menu_open_ = false;
  // A menu set while the menu is open, put in place when it closes.
  HMENU pending_menu_ = nullptr;
  bool pending_rtl_ = false;
  std::vector<tray::MenuItem> pending_items_;
  std::optional<POINT> last_click_;
};

/// Makes the icon (tooltip "Lumeira", no menu until set_menu). Never fails: when the shell
/// refuses the icon (no taskbar yet at sign-in) it says so in the log and adds it when the
/// taskbar announces itself, or on a retry every few seconds. Call on the user-interface thread.
std::shared_ptr<tray::TrayIcon> make_tray_icon(tray::IconHandlers handlers,
                                               TrayIconOptions options = {});

}  // namespace lumeira::platform::windows
