// The tray icon in Wine's system tray: added, its tooltip changed, clicked, its menu opened and
// chosen from, added again when the taskbar starts anew, gone when it is let go. Wine's X11
// driver shows icons in a stand-alone tray window of Explorer's ("__winex11_standalone_tray")
// when no XEmbed tray runs on the display; the tests read that window and the tooltip of each
// icon in it. Also the menu built from the portable model and the picture's variant.
#include "tray/tray.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/text.hpp"
#include "platform/windows/tray_icon.hpp"

using namespace lumeira;
using namespace lumeira::platform::windows;
using namespace std::chrono_literals;

namespace {

// Pumps this thread's messages until `done` holds or the time is up; answers `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left <= 0ms) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

std::wstring class_of(HWND hwnd) {
  wchar_t name[128] = {};
  GetClassNameW(hwnd, name, 128);
  return name;
}

struct TrayEntry {
  HWND window = nullptr;  // the icon's window in Wine's tray
  std::wstring tooltip;
};

// The first tool of the tooltip window `tip` (another process's): the window it is for and its
// text, read through memory lent in that process, since a tooltip's messages carry pointers.
TrayEntry remote_tool(HWND tip) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tip, &pid);
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (process == nullptr) return {nullptr, L"<no access>"};
  constexpr std::size_t CHARS = 256;
  const std::size_t bytes = sizeof(TTTOOLINFOW) + CHARS * sizeof(wchar_t);
  auto* remote = static_cast<std::uint8_t*>(
      VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  TrayEntry tool{nullptr, L"<unread>"};
  if (remote != nullptr) {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    auto* remote_text = reinterpret_cast<wchar_t*>(remote + sizeof(TTTOOLINFOW));
    WriteProcessMemory(process, remote, &info, sizeof info, nullptr);
    if (SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(remote))) {
      ReadProcessMemory(process, remote, &info, sizeof info, nullptr);
      info.lpszText = remote_text;
      WriteProcessMemory(process, remote, &info, sizeof info, nullptr);
      SendMessageW(tip, TTM_GETTEXTW, CHARS, reinterpret_cast<LPARAM>(remote));
      wchar_t buffer[CHARS] = {};
      ReadProcessMemory(process, remote_text, buffer, sizeof buffer - sizeof(wchar_t), nullptr);
      tool = {info.hwnd, buffer};
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return tool;
}

// Every icon in Wine's stand-alone tray that is shown, with its tooltip.
std::vector<TrayEntry> wine_tray() {
  std::vector<TrayEntry> entries;
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  if (tray == nullptr || !IsWindowVisible(tray)) return entries;
  // Each icon's tooltip is a top-level window owned by the tray, its tool the icon's window.
  struct Scan {
    HWND tray;
    std::vector<TrayEntry>* out;
  } scan{tray, &entries};
  EnumWindows(
      [](HWND top, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Scan*>(data);
        if (class_of(top) != TOOLTIPS_CLASSW || GetWindow(top, GW_OWNER) != s->tray) return TRUE;
        const TrayEntry tool = remote_tool(top);
        if (tool.window != nullptr && GetParent(tool.window) == s->tray &&
            IsWindowVisible(tool.window)) {
          s->out->push_back(tool);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&scan));
  return entries;
}

std::optional<TrayEntry> tray_entry(const std::wstring& tooltip) {
  for (const TrayEntry& entry : wine_tray()) {
    if (entry.tooltip == tooltip) return entry;
  }
  return std::nullopt;
}

// A tooltip no other test process shows at the same time.
std::string unique_tip(const std::string& what) {
  return "Lumeira " + what + " " + std::to_string(GetCurrentProcessId());
}

std::vector<tray::MenuItem> default_menu() {
  return tray::build_menu(tray::Labels{}, tray::MenuState{true, false, false});
}

struct MenuRow {
  UINT id;
  UINT type;
  UINT state;
  std::wstring text;
};

std::vector<MenuRow> read_menu(HMENU menu) {
  std::vector<MenuRow> rows;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 128;
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) << i;
    rows.push_back({info.wID, info.fType, info.fState, text});
  }
  return rows;
}

}  // namespace

TEST(WindowsTrayMenu, BuiltFromTheModelInOrderWithChecksAndAllEnabled) {
  tray::Labels labels;
  labels.feedback = "Feedback & ideas\u2026";
  const auto items = tray::build_menu(labels, tray::MenuState{true, true, true});
  HMENU menu = build_popup_menu(items, false);
  ASSERT_NE(menu, nullptr);
  const auto rows = read_menu(menu);
  DestroyMenu(menu);
  // stop, separator, open, mute (checked), settings, feedback, separator, quit.
  ASSERT_EQ(rows.size(), 8u);
  const std::wstring texts[] = {L"Stop adhan",
                                L"",
                                L"Open Lumeira",
                                L"Mute for today",
                                L"Settings\u2026",
                                L"Feedback && ideas\u2026",
                                L"",
                                L"Quit Lumeira"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].id, i + 1);
    const bool separator = items[i].kind == tray::MenuItem::Kind::separator;
    EXPECT_EQ((rows[i].type & MFT_SEPARATOR) != 0, separator);
    EXPECT_EQ(rows[i].type & (MFT_RIGHTORDER | MFT_RIGHTJUSTIFY), 0u);
    if (!separator) {
      EXPECT_EQ(rows[i].text, texts[i]);
      EXPECT_EQ(rows[i].state & (MFS_DISABLED | MFS_GRAYED), 0u);
      EXPECT_EQ((rows[i].state & MFS_CHECKED) != 0, i == 3);
    }
  }
}

TEST(WindowsTrayMenu, WithoutPrayerTimesNoMuteAndUncheckedWhenNotMuted) {
  const auto off = read_menu(build_popup_menu(tray::build_menu({}, {false, true, false}), false));
  ASSERT_EQ(off.size(), 5u);  // open, settings, feedback, separator, quit
  EXPECT_EQ(off[0].text, L"Open Lumeira");
  EXPECT_EQ(off[1].text, L"Settings\u2026");
  const auto on = read_menu(build_popup_menu(default_menu(), false));
  ASSERT_EQ(on.size(), 6u);
  EXPECT_EQ(on[1].text, L"Mute for today");
  EXPECT_EQ(on[1].state & MFS_CHECKED, 0u);
}

TEST(WindowsTrayMenu, ArabicWordsLaidOutRightToLeft) {
  tray::Labels arabic{"افتح لوميرا",   "كتم اليوم",  "الإعدادات…",
                      "أرسل ملاحظات…", "أنهِ لوميرا", "أوقف الأذان"};
  const auto items = tray::build_menu(arabic, {true, true, false});
  EXPECT_TRUE(menu_reads_right_to_left(items));
  HMENU menu = build_popup_menu(items, true);
  ASSERT_NE(menu, nullptr);
  for (const MenuRow& row : read_menu(menu)) {
    EXPECT_EQ(row.type & (MFT_RIGHTORDER | MFT_RIGHTJUSTIFY),
              UINT(MFT_RIGHTORDER | MFT_RIGHTJUSTIFY));
  }
  EXPECT_EQ(read_menu(menu)[0].text, widen("افتح لوميرا"));
  DestroyMenu(menu);

  struct Case {
    std::string label;
    bool rtl;
  };
  const Case cases[] = {{"Open Lumeira", false},
                        {"\u2026 12:30 افتح", true},   // punctuation and digits before the letters
                        {"١٢ Stop", false},            // Arabic-Indic digits are weak
                        {"\u05e4\u05ea\u05d7", true},  // Hebrew
                        {"\u2026", false},             // no letter at all
                        {"Über", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(menu_reads_right_to_left({{tray::MenuItem::Kind::item, "open", c.label}}), c.rtl)
        << c.label;
  }
}

TEST(WindowsTrayPicture, IcoEntriesChosenBySizeAndBrokenFilesRefused) {
  // Entries of 16, 32 and 48 pixels, each of 4 bytes, stored largest first.
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 3, 0};
  const int sizes[] = {48, 16, 32};
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t offset = 6 + 16 * 3 + 4 * i;
    const std::uint8_t entry[16] = {static_cast<std::uint8_t>(sizes[i]),
                                    static_cast<std::uint8_t>(sizes[i]),
                                    0,
                                    0,
                                    1,
                                    0,
                                    32,
                                    0,
                                    4,
                                    0,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(offset),
                                    0,
                                    0,
                                    0};
    ico.insert(ico.end(), entry, entry + 16);
  }
  ico.resize(ico.size() + 12, 0xAB);
  const struct {
    int wanted;
    int chosen;
  } cases[] = {{16, 16}, {17, 32}, {32, 32}, {40, 48}, {256, 48}, {1, 16}};
  for (const auto& c : cases) {
    const auto entry = choose_ico_entry(ico, c.wanted);
    ASSERT_TRUE(entry) << c.wanted;
    EXPECT_EQ(entry->width, c.chosen) << c.wanted;
    EXPECT_EQ(entry->size, 4u);
  }
  EXPECT_EQ(choose_ico_entry(ico, 16)->offset, 6u + 48 + 4);

  auto cursor = ico;
  cursor[2] = 2;  // a cursor file
  auto cut = ico;
  cut.resize(cut.size() - 1);  // the last picture runs past the end
  auto none = std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0};
  for (const auto& bad :
       {cursor, cut, none, std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(20)}) {
    EXPECT_FALSE(choose_ico_entry(bad, 16));
  }
}

// The colour of the picture's most opaque pixel, drawn at `size` on transparent black.
COLORREF opaque_colour(HICON icon, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, dib);
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  GdiFlush();
  std::uint32_t best = 0;
  for (int i = 0; i < size * size; ++i) {
    const std::uint32_t px = static_cast<std::uint32_t*>(bits)[i];
    if ((px >> 24) > (best >> 24)) best = px;
  }
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
  return RGB((best >> 16) & 0xFF, (best >> 8) & 0xFF, best & 0xFF);
}

TEST(WindowsTrayPicture, BothVariantsAtTheAskedSizeInTheirColours) {
  for (const int size : {16, 24, 32}) {
    for (const auto variant : {IconVariant::dark_grey, IconVariant::white}) {
      HICON icon = load_tray_picture(variant, size);
      ASSERT_NE(icon, nullptr) << size;
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP bitmap{};
      GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, size);
      EXPECT_EQ(bitmap.bmHeight, size);
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
      const COLORREF colour = opaque_colour(icon, size);
      // Dark grey is red, green and blue 27; premultiplied edges make no pixel brighter.
      if (variant == IconVariant::dark_grey) {
        EXPECT_EQ(colour, RGB(27, 27, 27)) << size;
      } else {
        EXPECT_EQ(colour, RGB(255, 255, 255)) << size;
      }
      DestroyIcon(icon);
    }
  }
}

// Sets or removes SystemUsesLightTheme in Wine's registry, and puts back what was there.
class LightThemeValue {
 public:
  LightThemeValue() {
    RegCreateKeyExW(HKEY_CURRENT_USER, PERSONALIZE_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key_, nullptr);
    DWORD size = sizeof saved_;
    had_ = RegQueryValueExW(key_, LIGHT_THEME_VALUE, nullptr, &saved_type_,
                            reinterpret_cast<BYTE*>(saved_), &size) == ERROR_SUCCESS;
    saved_size_ = size;
  }
  ~LightThemeValue() {
    if (had_) {
      RegSetValueExW(key_, LIGHT_THEME_VALUE, 0, saved_type_, reinterpret_cast<BYTE*>(saved_),
                     saved_size_);
    } else {
      RegDeleteValueW(key_, LIGHT_THEME_VALUE);
    }
    RegCloseKey(key_);
  }
  void set(DWORD value) {
    RegSetValueExW(key_, LIGHT_THEME_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                   sizeof value);
  }
  void set_text(const wchar_t* text) {
    RegSetValueExW(key_, LIGHT_THEME_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  }
  void remove() { RegDeleteValueW(key_, LIGHT_THEME_VALUE); }

 private:
  HKEY key_ = nullptr;
  bool had_ = false;
  DWORD saved_type_ = 0;
  DWORD saved_size_ = 0;
  std::uint8_t saved_[64] = {};
};

TEST(WindowsTrayPicture, VariantFromSystemUsesLightTheme) {
  LightThemeValue value;
  const struct {
    std::function<void()> arrange;
    std::optional<std::uint32_t> read;
    IconVariant variant;
  } cases[] = {
      {[&] { value.set(1); }, 1u, IconVariant::dark_grey},
      {[&] { value.set(0); }, 0u, IconVariant::white},
      {[&] { value.set(2); }, 2u, IconVariant::white},
      {[&] { value.remove(); }, std::nullopt, IconVariant::white},
      {[&] { value.set_text(L"1"); }, std::nullopt, IconVariant::white},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    cases[i].arrange();
    EXPECT_EQ(read_light_theme(), cases[i].read);
    EXPECT_EQ(variant_for(read_light_theme()), cases[i].variant);
    // The icon takes the same variant when made.
    const auto icon = std::static_pointer_cast<NotifyIcon>(make_tray_icon({}));
    EXPECT_EQ(icon->variant(), cases[i].variant);
  }
  // A theme change while running: the registry first, then the broadcast.
  value.set(0);
  const auto icon = std::static_pointer_cast<NotifyIcon>(make_tray_icon({}));
  ASSERT_EQ(icon->variant(), IconVariant::white);
  value.set(1);
  SendMessageW(icon->window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
  EXPECT_EQ(icon->variant(), IconVariant::white);  // another setting: not read again
  SendMessageW(icon->window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_EQ(icon->variant(), IconVariant::dark_grey);
}

TEST(WindowsTrayIcon, AddedToWinesTrayWithItsTooltipChangedAndGoneWhenLetGo) {
  std::vector<std::string> log;
  auto icon = std::static_pointer_cast<NotifyIcon>(
      make_tray_icon({}, {[&](std::string_view line) { log.emplace_back(line); }}));
  ASSERT_TRUE(icon->added()) << (log.empty() ? "" : log.front());
  EXPECT_TRUE(log.empty()) << log.front();
  // Shell_NotifyIconW hands the icon to Explorer and returns once it is in the tray.
  EXPECT_TRUE(tray_entry(L"Lumeira")) << "no icon with the tooltip Lumeira in Wine's tray";

  const std::string first = unique_tip("first");
  icon->set_tooltip(first);
  const auto entry = tray_entry(widen(first));
  ASSERT_TRUE(entry);
  const std::string second = unique_tip("ثانٍ second");
  icon->set_tooltip(second);
  EXPECT_FALSE(tray_entry(widen(first)));
  const auto changed = tray_entry(widen(second));
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->window, entry->window);  // the same icon, modified

  // A tooltip past the field's 127 characters is cut there.
  const std::string long_tip = unique_tip(std::string(200, 'x'));
  icon->set_tooltip(long_tip);
  EXPECT_TRUE(tray_entry(widen(long_tip.substr(0, 127))));

  HWND owner = icon->window();
  icon.reset();
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_FALSE(tray_entry(widen(long_tip.substr(0, 127))));
  EXPECT_FALSE(IsWindow(entry->window));
}

TEST(WindowsTrayIcon, LeftClickActivatesWithTheClickPointWhereTheShellHasNoRectangle) {
  std::vector<std::optional<tray::IconRect>> clicks;
  tray::IconHandlers handlers;
  handlers.activate = [&](std::optional<tray::IconRect> rect) { clicks.push_back(rect); };
  auto icon = std::static_pointer_cast<NotifyIcon>(make_tray_icon(handlers));
  const std::string tip = unique_tip("click");
  icon->set_tooltip(tip);
  const auto entry = tray_entry(widen(tip));
  ASSERT_TRUE(entry);
  // Wine has no Shell_NotifyIconGetRect: no rectangle before a click.
  RECT on_screen{};
  GetWindowRect(entry->window, &on_screen);
  const auto before = icon->rectangle();
  if (before) {  // a shell that tells it: the icon's window
    EXPECT_EQ(before->x, on_screen.left);
  }

  // The press and release of the left button over the icon in the tray.
  PostMessageW(entry->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 5));
  PostMessageW(entry->window, WM_LBUTTONUP, 0, MAKELPARAM(4, 5));
  ASSERT_TRUE(pump_until([&] { return !clicks.empty(); }));
  ASSERT_TRUE(clicks[0]);
  if (!before) {
    EXPECT_EQ(clicks[0]->x, on_screen.left + 4);
    EXPECT_EQ(clicks[0]->y, on_screen.top + 5);
    EXPECT_EQ(clicks[0]->width, 0);
  }
  EXPECT_EQ(icon->rectangle(), clicks[0]);
  // The shell tells of the button's release before it tells of the click: the release was
  // heard too, and not taken for a second click.
  EXPECT_EQ(clicks.size(), 1u);
}

TEST(WindowsTrayIcon, RightClickOpensTheMenuAndTheChosenItemReachesTheHandler) {
  std::vector<std::string> chosen;
  tray::IconHandlers handlers;
  handlers.menu_item = [&](const std::string& id) { chosen.push_back(id); };
  auto icon = std::static_pointer_cast<NotifyIcon>(make_tray_icon(handlers));
  icon->set_menu(default_menu());
  const std::string tip = unique_tip("menu");
  icon->set_tooltip(tip);
  const auto entry = tray_entry(widen(tip));
  ASSERT_TRUE(entry);

  // While the menu's loop runs on this thread, a timer of this thread finds the menu's window,
  // reads its items, sets a new menu (the adhan starts meanwhile) and picks the third item of
  // the menu shown (Settings) with the keyboard.
  static std::vector<std::wstring> shown;
  static bool picked;
  static NotifyIcon* open_on;
  shown.clear();
  picked = false;
  open_on = icon.get();
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    if (picked) return;
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr || !IsWindowVisible(popup)) return;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    for (const MenuRow& row : read_menu(menu)) shown.push_back(row.text);
    open_on->set_menu(tray::build_menu({}, {true, false, true}));
    for (int i = 0; i < 3; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    picked = true;
  });
  PostMessageW(entry->window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 5));
  PostMessageW(entry->window, WM_RBUTTONUP, 0, MAKELPARAM(4, 5));
  const bool done = pump_until([&] { return !chosen.empty(); });
  KillTimer(nullptr, timer);
  ASSERT_TRUE(done) << "menu shown: " << shown.size() << " items";
  EXPECT_EQ(chosen, std::vector<std::string>{"settings"});
  const std::vector<std::wstring> expected = {
      L"Open Lumeira", L"Mute for today", L"Settings\u2026", L"Send Feedback\u2026", L"",
      L"Quit Lumeira"};
  EXPECT_EQ(shown, expected);
  // The menu set while it was open is the one the next click opens.
  const auto next = read_menu(icon->menu());
  ASSERT_EQ(next.size(), 8u);
  EXPECT_EQ(next[0].text, L"Stop adhan");
}

TEST(WindowsTrayIcon, AddedAgainWhenTheTaskbarIsCreatedAnew) {
  auto icon = std::static_pointer_cast<NotifyIcon>(make_tray_icon({}));
  const std::string tip = unique_tip("restart");
  icon->set_tooltip(tip);
  ASSERT_TRUE(tray_entry(widen(tip)));
  // As if Explorer had restarted: its tray has forgotten the icon.
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = icon->window();
  gone.uID = NotifyIcon::ICON_ID;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
  ASSERT_FALSE(tray_entry(widen(tip)));
  SendMessageW(icon->window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(icon->added());
  EXPECT_TRUE(tray_entry(widen(tip)));
}

namespace {

// How many pixels of the window's area on screen are near the dark grey variant's colour.
int dark_grey_pixels(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, dib);
  BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  int count = 0;
  for (int i = 0; i < w * h; ++i) {
    const std::uint32_t px = static_cast<std::uint32_t*>(bits)[i];
    const int red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
    if (red < 60 && green < 60 && blue < 60) ++count;
  }
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return count;
}

}  // namespace

TEST(WindowsTrayIcon, ItsPictureInTheTrayFollowsTheTaskbarsTheme) {
  // A key of this test's own stands for the taskbar's theme.
  const std::wstring key_name =
      L"Software\\LumeiraTests\\Theme" + std::to_wstring(GetCurrentProcessId());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const auto set = [&](DWORD value) {
    RegSetValueExW(key, LIGHT_THEME_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                   sizeof value);
  };
  set(1);
  TrayIconOptions options;
  options.theme_key = key_name;
  auto icon = std::static_pointer_cast<NotifyIcon>(make_tray_icon({}, options));
  const std::string tip = unique_tip("theme");
  icon->set_tooltip(tip);
  const auto entry = tray_entry(widen(tip));
  ASSERT_TRUE(entry);
  // Explorer paints the tray on its own time: looked at every 20 ms until it shows.
  const UINT_PTR look = SetTimer(nullptr, 0, 20, nullptr);
  const auto dark_shown = [&] { return dark_grey_pixels(entry->window) > 20; };
  EXPECT_TRUE(pump_until(dark_shown)) << "no dark grey picture in Wine's tray";

  // A dark taskbar: the white picture, which Wine's white tray hides, in the same place.
  set(0);
  SendMessageW(icon->window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_EQ(icon->variant(), IconVariant::white);
  EXPECT_TRUE(pump_until([&] { return dark_grey_pixels(entry->window) == 0; }));
  EXPECT_TRUE(tray_entry(widen(tip)));
  set(1);
  SendMessageW(icon->window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_TRUE(pump_until(dark_shown));

  KillTimer(nullptr, look);
  icon.reset();
  RegCloseKey(key);
  RegDeleteKeyW(HKEY_CURRENT_USER, key_name.c_str());
}
