#pragma once
// Which of today's prayers get a notification, what each notification says, and the
// reschedule that hands them to the platform's notifier. Every list the primary sky page
// sends, every change of the alert settings and every wake-up replaces the whole schedule.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "adhan/alerts.hpp"
#include "adhan/notifier.hpp"
#include "settings/settings.hpp"

namespace lumeira::adhan {

/// A prayer this close to now, or closer, is left to the prayer clock: its notification
/// could not be scheduled in time to show.
inline constexpr std::int64_t NOTIFY_AHEAD_MS = 5'000;

/// Whether the user has muted the alerts at `now_ms`: `muteUntilMs` is set and still ahead.
bool muted(const settings::Settings& settings, std::int64_t now_ms);

/// The prayers to notify, in list order: none unless prayer times and notifications are
/// both on; otherwise those at or after the end of a mute still ahead.
std::vector<Prayer> notification_candidates(const settings::Settings& settings,
                                            const std::vector<Prayer>& prayers,
                                            std::int64_t now_ms);

/// Whether notifications carry the "Stop adhan" button: there is an adhan to stop and words
/// to put on the button.
bool has_stop_button(const settings::Settings& settings, std::string_view stop_label);

/// The notifications of a reschedule at `now_ms`: the candidates more than NOTIFY_AHEAD_MS
/// ahead, each with the button's words when it has one.
std::vector<Notification> notifications_for(const settings::Settings& settings,
                                            const std::vector<Prayer>& prayers,
                                            const std::string& stop_label, std::int64_t now_ms);

/// Text for an XML document: "&", "<", ">" and the double quotation mark escaped, in that
/// order; the apostrophe is left as it is.
std::string xml_escaped(std::string_view text);

/// The toast document of a notification, as Windows' notifications read it: silent (the
/// adhan is the sound), launching lumeira:open, and with the button a reminder that stays
/// until acted on, whose button launches lumeira:stop.
std::string toast_document(const Notification& notification);

/// The whole reschedule: the notifier's schedule replaced by notifications_for, and one log
/// line saying how many were scheduled, or why not.
void reschedule(Notifier& notifier, const settings::Settings& settings, const Alerts& alerts,
                std::int64_t now_ms, const std::function<void(std::string_view)>& log);

}  // namespace lumeira::adhan
