#include "adhan/schedule.hpp"

#include <limits>

namespace lumeira::adhan {

bool muted(const settings::Settings& settings, std::int64_t now_ms) {
  return settings.muteUntilMs && now_ms < *settings.muteUntilMs;
}

std::vector<Prayer> notification_candidates(const settings::Settings& settings,
                                            const std::vector<Prayer>& prayers,
                                            std::int64_t now_ms) {
  if (!settings.showPrayerTimes || !settings.notificationsOn) return {};
  const std::int64_t boundary = muted(settings, now_ms) ? *settings.muteUntilMs
                                                        : std::numeric_limits<std::int64_t>::min();
  std::vector<Prayer> out;
  for (const auto& prayer : prayers) {
    if (prayer.at_ms >= boundary) out.push_back(prayer);
  }
  return out;
}

bool has_stop_button(const settings::Settings& settings, std::string_view stop_label) {
  return settings.adhan != "off" && !stop_label.empty();
}

std::vector<Notification> notifications_for(const settings::Settings& settings,
                                            const std::vector<Prayer>& prayers,
                                            const std::string& stop_label, std::int64_t now_ms) {
  const bool button = has_stop_button(settings, stop_label);
  std::vector<Notification> out;
  for (const auto& prayer : notification_candidates(settings, prayers, now_ms)) {
    if (prayer.at_ms <= now_ms + NOTIFY_AHEAD_MS) continue;
    out.push_back({prayer.prayer, prayer.at_ms, prayer.title, prayer.body,
                   button ? std::optional<std::string>(stop_label) : std::nullopt});
  }
  return out;
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string toast_document(const Notification& n) {
  const bool button = n.stop_label.has_value();
  std::string out = "<toast launch=\"lumeira:open\" activationType=\"protocol\"";
  if (button) out += " scenario=\"reminder\"";
  out += ">\n";
  out += "  <visual><binding template=\"ToastGeneric\"><text>" + xml_escaped(n.title) +
         "</text><text>" + xml_escaped(n.body) + "</text></binding></visual>\n";
  out += "  ";
  if (button) {
    out += "<actions><action content=\"" + xml_escaped(*n.stop_label) +
           "\" activationType=\"protocol\" arguments=\"lumeira:stop\"/></actions>";
  }
  out += "\n";
  out += "  <audio silent=\"true\"/>\n";
  out += "</toast>\n";
  return out;
}

void reschedule(Notifier& notifier, const settings::Settings& settings, const Alerts& alerts,
                std::int64_t now_ms, const std::function<void(std::string_view)>& log) {
  const auto notifications =
      notifications_for(settings, alerts.prayers(), alerts.stop_label(), now_ms);
  const auto scheduled = notifier.replace(notifications);
  if (scheduled.error) {
    log("notifications not scheduled (" + std::string(notifier.failure_hint()) +
        "): " + *scheduled.error);
  } else {
    log(std::to_string(scheduled.count) + " prayer notifications scheduled");
  }
}

}  // namespace lumeira::adhan
