#include "platform/windows/tray_icon.hpp"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "platform/windows/text.hpp"

// The two .ico files made at build time (tools/windows/make-tray-icons.sh), linked in.
extern "C" const std::uint8_t lumeira_tray_dark_ico[];
extern "C" const std::uint8_t lumeira_tray_dark_ico_end[];
extern "C" const std::uint8_t lumeira_tray_light_ico[];
extern "C" const std::uint8_t lumeira_tray_light_ico_end[];

namespace lumeira::platform::windows {
namespace {

constexpr const wchar_t* WINDOW_CLASS = L"LumeiraTrayIcon";
constexpr UINT CALLBACK_MESSAGE = WM_APP + 1;
constexpr UINT_PTR RETRY_TIMER = 1;
// Explorer refuses icons until its taskbar is up, and a busy one times out an add: tried again
// this often until it takes the icon (or announces itself with "TaskbarCreated").
constexpr UINT RETRY_EVERY_MS = 4000;

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Letters of strong right-to-left direction: Hebrew, Arabic, Syriac, Thaana, N'Ko and the
// Arabic presentation forms.
bool strong_rtl(char32_t c) {
  // Arabic-Indic digits are weak, as digits are everywhere.
  if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return false;
  return (c >= 0x0590 && c <= 0x07FF) || (c >= 0x0860 && c <= 0x08FF) ||
         (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}
// Letters of strong left-to-right direction, as far as a menu's words need: Latin, Greek,
// Cyrillic and the scripts after the right-to-left block, less punctuation and digits.
bool strong_ltr(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c >= 0x00C0 && c <= 0x058F) return c != 0x00D7 && c != 0x00F7;
  return c >= 0x0900 && c < 0x2000;
}

// A menu shows "&" as the mark of an access key, and "&&" as a plain ampersand.
std::wstring menu_text(const std::string& label) {
  std::wstring out;
  for (const wchar_t c : widen(label)) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

// The tooltip field holds 127 characters and its end; a longer text is cut there, never
// between the halves of a surrogate pair.
void copy_tip(wchar_t (&field)[128], const std::wstring& text) {
  std::size_t n = std::min<std::size_t>(text.size(), 127);
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::wmemcpy(field, text.data(), n);
  field[n] = L'\0';
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* icon = reinterpret_cast<NotifyIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (icon != nullptr) return icon->handle(hwnd, message, wparam, lparam);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

ATOM window_class() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

}  // namespace

std::optional<std::uint32_t> read_light_theme(HKEY root, const wchar_t* key) {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(root, key, LIGHT_THEME_VALUE, RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

IconVariant variant_for(std::optional<std::uint32_t> system_uses_light_theme) {
  return system_uses_light_theme == 1u ? IconVariant::dark_grey : IconVariant::white;
}

std::optional<IcoEntry> choose_ico_entry(std::span<const std::uint8_t> ico, int wanted) {
  // ICONDIR: reserved 0, type 1, count; then 16-byte ICONDIRENTRY records.
  if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) return std::nullopt;
  const std::size_t count = le16(ico, 4);
  if (count == 0 || ico.size() < 6 + 16 * count) return std::nullopt;
  std::vector<IcoEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * i;
    IcoEntry entry{le32(ico, at + 12), le32(ico, at + 8), ico[at] == 0 ? 256 : ico[at],
                   ico[at + 1] == 0 ? 256 : ico[at + 1]};
    if (entry.size == 0 || entry.offset > ico.size() || entry.size > ico.size() - entry.offset) {
      return std::nullopt;
    }
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const IcoEntry& a, const IcoEntry& b) { return a.width < b.width; });
  for (const IcoEntry& entry : entries) {
    if (entry.width >= wanted) return entry;
  }
  return entries.back();
}

HICON load_tray_picture(IconVariant variant, int size) {
  const bool dark = variant == IconVariant::dark_grey;
  const std::span<const std::uint8_t> ico(
      dark ? lumeira_tray_dark_ico : lumeira_tray_light_ico,
      dark ? lumeira_tray_dark_ico_end : lumeira_tray_light_ico_end);
  const auto entry = choose_ico_entry(ico, size);
  if (!entry) return nullptr;
  // The picture's bytes are those of an icon resource (PNG here); version 3 of the format.
  return CreateIconFromResourceEx(const_cast<PBYTE>(ico.data() + entry->offset),
                                  static_cast<DWORD>(entry->size), TRUE, 0x00030000, size, size,
                                  LR_DEFAULTCOLOR);
}

bool menu_reads_right_to_left(const std::vector<tray::MenuItem>& items) {
  for (const tray::MenuItem& item : items) {
    const std::wstring text = widen(item.label);
    for (std::size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      if (strong_rtl(c)) return true;
      if (strong_ltr(c)) return false;
    }
  }
  return false;
}

HMENU build_popup_menu(const std::vector<tray::MenuItem>& items, bool right_to_left) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  UINT command = 0;
  for (const tray::MenuItem& item : items) {
    ++command;
    std::wstring text = menu_text(item.label);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    info.wID = command;
    info.fType = right_to_left ? (MFT_RIGHTORDER | MFT_RIGHTJUSTIFY) : 0;
    if (item.kind == tray::MenuItem::Kind::separator) {
      info.fType |= MFT_SEPARATOR;
    } else {
      info.fMask |= MIIM_STRING;
      info.dwTypeData = text.data();
      info.fState = MFS_ENABLED;
      if (item.kind == tray::MenuItem::Kind::check && item.checked) info.fState |= MFS_CHECKED;
    }
    if (!InsertMenuItemW(menu, command - 1, TRUE, &info)) {
      DestroyMenu(menu);
      return nullptr;
    }
  }
  return menu;
}

NotifyIcon::NotifyIcon(tray::IconHandlers handlers, TrayIconOptions options)
    : handlers_(std::move(handlers)), options_(std::move(options)) {}

NotifyIcon::~NotifyIcon() {
  if (window_ != nullptr) {
    if (added_) {
      NOTIFYICONDATAW nid = data(0);
      Shell_NotifyIconW(NIM_DELETE, &nid);
    }
    // The window may be destroyed from within its own procedure (the application quits from
    // the menu): it must not reach this object any more.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (menu_ != nullptr) DestroyMenu(menu_);
  if (pending_menu_ != nullptr) DestroyMenu(pending_menu_);
  if (picture_ != nullptr) DestroyIcon(picture_);
}

void NotifyIcon::start() {
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, MAKEINTATOM(window_class()), L"Lumeira", WS_POPUP, 0,
                            0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) {
    say("tray icon not shown: its window could not be made: " + error_text(GetLastError()));
    return;
  }
  // A process run with higher rights than Explorer would not hear its broadcast otherwise.
  ChangeWindowMessageFilterEx(window_, taskbar_created_, MSGFLT_ALLOW, nullptr);
  variant_ = variant_for(read_light_theme(options_.theme_root, options_.theme_key.c_str()));
  load_picture();
  add();
}

NOTIFYICONDATAW NotifyIcon::data(UINT flags) const {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = window_;
  nid.uID = ICON_ID;
  nid.uFlags = flags;
  nid.uCallbackMessage = CALLBACK_MESSAGE;
  nid.hIcon = picture_;
  copy_tip(nid.szTip, tooltip_);
  return nid;
}

bool NotifyIcon::add() {
  // With version 4 a left click arrives as NIN_SELECT, the menu key and right click as
  // WM_CONTEXTMENU, each with the point in the message; the tooltip shows only with NIF_SHOWTIP.
  NOTIFYICONDATAW nid = data(NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (picture_ ? NIF_ICON : 0));
  // "TaskbarCreated" also comes when the taskbar only changed its scale and still holds our
  // icon, and adding an icon it holds fails.
  Shell_NotifyIconW(NIM_DELETE, &nid);
  if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
    added_ = false;
    if (!add_failure_said_) {
      say("tray icon not shown yet: the shell refused it (" + error_text(GetLastError()) +
          "); trying again");
      add_failure_said_ = true;
    }
    SetTimer(window_, RETRY_TIMER, RETRY_EVERY_MS, nullptr);
    return false;
  }
  nid.uVersion = NOTIFYICON_VERSION_4;
  if (!Shell_NotifyIconW(NIM_SETVERSION, &nid)) say("tray icon: the shell refused version 4");
  added_ = true;
  if (add_failure_said_) say("tray icon shown");
  add_failure_said_ = false;
  KillTimer(window_, RETRY_TIMER);
  return true;
}

void NotifyIcon::load_picture() {
  const int size = GetSystemMetrics(SM_CXSMICON);
  HICON picture = load_tray_picture(variant_, size > 0 ? size : 16);
  if (picture == nullptr)
    say("tray icon: its picture could not be made: " + error_text(GetLastError()));
  if (picture_ != nullptr) DestroyIcon(picture_);
  picture_ = picture;
}

void NotifyIcon::theme_changed() {
  const IconVariant now =
      variant_for(read_light_theme(options_.theme_root, options_.theme_key.c_str()));
  if (now == variant_) return;
  variant_ = now;
  load_picture();
  if (!added_ || picture_ == nullptr) return;
  NOTIFYICONDATAW nid = data(NIF_ICON);
  if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) say("tray icon: its new picture was refused");
}

void NotifyIcon::set_tooltip(const std::string& text) {
  tooltip_ = widen(text);
  if (!added_) return;  // added with it later
  NOTIFYICONDATAW nid = data(NIF_TIP | NIF_SHOWTIP);
  Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void NotifyIcon::set_menu(const std::vector<tray::MenuItem>& items) {
  const bool rtl = menu_reads_right_to_left(items);
  HMENU menu = build_popup_menu(items, rtl);
  if (menu == nullptr) {
    say("tray icon: the menu could not be built: " + error_text(GetLastError()) +
        "; the previous one stays");
    return;
  }
  if (menu_open_) {
    // The open menu is the system's until its loop ends (tasks run inside that loop): the new
    // one takes its place then.
    if (pending_menu_ != nullptr) DestroyMenu(pending_menu_);
    pending_menu_ = menu;
    pending_rtl_ = rtl;
    pending_items_ = items;
    return;
  }
  if (menu_ != nullptr) DestroyMenu(menu_);
  menu_ = menu;
  menu_rtl_ = rtl;
  items_ = items;
}

std::optional<tray::IconRect> NotifyIcon::rectangle() {
  if (window_ != nullptr && added_) {
    NOTIFYICONIDENTIFIER id{};
    id.cbSize = sizeof id;
    id.hWnd = window_;
    id.uID = ICON_ID;
    RECT r{};
    if (SUCCEEDED(Shell_NotifyIconGetRect(&id, &r)) && r.right > r.left && r.bottom > r.top) {
      return tray::IconRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
  }
  if (last_click_) return tray::IconRect{last_click_->x, last_click_->y, 0, 0};
  return std::nullopt;
}

void NotifyIcon::activate(POINT at) {
  last_click_ = at;
  if (handlers_.activate) handlers_.activate(rectangle());
}

void NotifyIcon::open_menu(POINT at) {
  last_click_ = at;
  if (menu_ == nullptr || menu_open_) return;
  // The menu closes on a click elsewhere only when our window is the foreground one, and the
  // message after it lets the shell's own menu loop end.
  SetForegroundWindow(window_);
  const bool right_aligned = menu_rtl_ || GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0;
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN |
                     (right_aligned ? TPM_RIGHTALIGN : TPM_LEFTALIGN) |
                     (menu_rtl_ ? TPM_LAYOUTRTL : 0);
  menu_open_ = true;
  const UINT command =
      static_cast<UINT>(TrackPopupMenuEx(menu_, flags, at.x, at.y, window_, nullptr));
  menu_open_ = false;
  PostMessageW(window_, WM_NULL, 0, 0);
  // The command is an index into the items shown, whatever came since.
  std::string id;
  if (command > 0 && command <= items_.size()) id = items_[command - 1].id;
  if (pending_menu_ != nullptr) {
    DestroyMenu(menu_);
    menu_ = std::exchange(pending_menu_, nullptr);
    menu_rtl_ = pending_rtl_;
    items_ = std::move(pending_items_);
  }
  if (!id.empty() && handlers_.menu_item) handlers_.menu_item(id);
}

LRESULT NotifyIcon::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The handlers may let go of the icon: it lives until this message is done.
  const auto self = weak_from_this().lock();
  if (message == CALLBACK_MESSAGE) {
    // Version 4: the event in the low word of lparam, the icon id in the high word, the point
    // (screen coordinates) in wparam.
    const POINT at{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
    switch (LOWORD(lparam)) {
      case NIN_SELECT:
      case NIN_KEYSELECT:
        activate(at);
        break;
      case WM_CONTEXTMENU:
        open_menu(at);
        break;
      default:
        break;
    }
    return 0;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // Explorer started again (or for the first time): its new taskbar knows no icons.
    load_picture();
    added_ = false;
    add();
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (wparam == RETRY_TIMER && !added_) add();
      return 0;
    case WM_SETTINGCHANGE:
      if (lparam != 0 &&
          std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
        theme_changed();
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

std::shared_ptr<tray::TrayIcon> make_tray_icon(tray::IconHandlers handlers,
                                               TrayIconOptions options) {
  auto icon = std::make_shared<NotifyIcon>(std::move(handlers), std::move(options));
  icon->start();
  return icon;
}

}  // namespace lumeira::platform::windows
