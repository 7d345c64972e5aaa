/*
 * Maps the raw numbers Windows sends to the pause module's ShellEvent values, or to nothing, so
 * the Windows layer only forwards what these return. Messages, console display states,
 * window-event object ids, foreground class names and the AC line status each have their own
 * function. None of them keeps any state.
 */
#include "pause/shell_signals.hpp"

namespace lumeira::pause {

using namespace shell_numbers;

std::optional<ShellEvent> event_for_message(std::uint32_t message, std::uint64_t wparam,
                                            std::uint32_t taskbar_created,
                                            std::optional<std::uint32_t> display_state) {
  // A registered message's number is never 0; an unregistered one must not match WM_NULL.
  if (taskbar_created != 0 && message == taskbar_created) return ShellEvent::explorer_restarted;
  // The fixed message numbers are tested after the registered one, which is only known at run time
  // and so cannot be a case label.
  switch (message) {
    case DISPLAY_CHANGE:
    case DPI_CHANGED:
      return ShellEvent::screens_changed;
    case SETTING_CHANGE:
      // A setting change is about screens only when wparam names the work area; every other
      // setting is ignored.
      if (wparam == WORK_AREA_SET) return ShellEvent::screens_changed;
      return std::nullopt;
    case POWER_BROADCAST:
      switch (wparam) {
        case SUSPEND:
          return ShellEvent::pause;
        case RESUME_AUTOMATIC:
          return ShellEvent::resume;
        case POWER_STATUS_CHANGE:
          return ShellEvent::power;
        case POWER_SETTING_CHANGE:
          // A power-setting change gives an event only when the caller decoded a console display
          // state, which is then mapped like any other display state.
          if (display_state) return event_for_display_state(*display_state);
          return std::nullopt;
        default:
          return std::nullopt;
      }
    case SESSION_CHANGE:
      if (wparam == SESSION_LOCK) return ShellEvent::pause;
      if (wparam == SESSION_UNLOCK) return ShellEvent::resume;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<ShellEvent> event_for_display_state(std::uint32_t state) {
  switch (state) {
    case 0:
      return ShellEvent::pause;
    case 1:
    case 2:
      return ShellEvent::resume;
    default:
      return std::nullopt;
  }
}

std::optional<ShellEvent> event_for_win_event(std::int32_t object_id) {
  if (object_id == OBJECT_WINDOW) return ShellEvent::foreground;
  return std::nullopt;
}

WindowKind kind_for_class(std::wstring_view class_name) {
  if (class_name == L"Progman" || class_name == L"WorkerW") return WindowKind::desktop;
  if (class_name == L"Shell_TrayWnd" || class_name == L"Shell_SecondaryTrayWnd") {
    return WindowKind::dock;
  }
  return WindowKind::normal;
}

std::optional<bool> battery_from_ac_line(std::uint8_t ac_line_status) {
  switch (ac_line_status) {
    case 0:
      return true;
    case 1:
      return false;
    default:
      return std::nullopt;
  }
}

}  // namespace lumeira::pause
