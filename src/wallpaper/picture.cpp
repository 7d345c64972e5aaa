#include "wallpaper/picture.hpp"

#include <algorithm>
#include <cctype>

#include "json/json.hpp"

namespace lumeira::wallpaper {

namespace {

struct DesktopName {
  PictureDesktop desktop;
  std::string_view word;  // the log's name
  std::string_view key;   // the record's name
};

constexpr DesktopName DESKTOP_NAMES[] = {
    {PictureDesktop::gnome, "GNOME", "gnome"},
    {PictureDesktop::cinnamon, "Cinnamon", "cinnamon"},
    {PictureDesktop::mate, "MATE", "mate"},
    {PictureDesktop::xfce, "Xfce", "xfce"},
    {PictureDesktop::pcmanfm, "LXDE (pcmanfm)", "pcmanfm"},
    {PictureDesktop::pcmanfm_qt, "LXQt (pcmanfm-qt)", "pcmanfm-qt"},
    {PictureDesktop::kde, "KDE Plasma", "kde"},
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The programs that draw the desktop's icons and picture in a window of their own, by the
// class of that window, and the desktop whose settings they read.
struct DesktopProgram {
  std::string_view window_class;  // lower case
  PictureDesktop desktop;
};

constexpr DesktopProgram DESKTOP_PROGRAMS[] = {
    {"xfdesktop", PictureDesktop::xfce},
    {"pcmanfm", PictureDesktop::pcmanfm},
    {"pcmanfm-qt", PictureDesktop::pcmanfm_qt},
    {"caja", PictureDesktop::mate},
    {"nemo-desktop", PictureDesktop::cinnamon},
    {"plasmashell", PictureDesktop::kde},
    {"nautilus", PictureDesktop::gnome},
    // GNOME Shell's desktop icons extension.
    {"ding", PictureDesktop::gnome},
};

// Desktops by a name in XDG_CURRENT_DESKTOP.
struct NamedDesktop {
  std::string_view name;  // lower case
  PictureDesktop desktop;
  /// The compositor or shell draws the picture itself (else a desktop program must run).
  bool shell_draws;
};

constexpr NamedDesktop NAMED_DESKTOPS[] = {
    {"gnome", PictureDesktop::gnome, true},       {"gnome-classic", PictureDesktop::gnome, true},
    {"gnome-flashback", PictureDesktop::gnome, false},
    {"ubuntu", PictureDesktop::gnome, true},      {"unity", PictureDesktop::gnome, true},
    {"budgie", PictureDesktop::gnome, true},      {"pantheon", PictureDesktop::gnome, true},
    {"x-cinnamon", PictureDesktop::cinnamon, true}, {"cinnamon", PictureDesktop::cinnamon, true},
    {"kde", PictureDesktop::kde, true},           {"mate", PictureDesktop::mate, false},
    {"xfce", PictureDesktop::xfce, false},        {"lxde", PictureDesktop::pcmanfm, false},
    {"lxqt", PictureDesktop::pcmanfm_qt, false},
};

std::optional<PictureDesktop> desktop_of_program(std::string_view window_class) {
  const auto name = lower(window_class);
  for (const auto& program : DESKTOP_PROGRAMS) {
    if (program.window_class == name) return program.desktop;
  }
  return std::nullopt;
}

const NamedDesktop* named_desktop(std::string_view current) {
  std::size_t start = 0;
  while (start <= current.size()) {
    const auto end = std::min(current.find(':', start), current.size());
    const auto name = lower(current.substr(start, end - start));
    for (const auto& known : NAMED_DESKTOPS) {
      if (known.name == name) return &known;
    }
    start = end + 1;
  }
  return nullptr;
}

WayChoice picture_way(PictureDesktop desktop, std::string_view why) {
  return {Way::picture, desktop,
          "sky shown as the desktop's picture (" + std::string(desktop_word(desktop)) + ", " +
              std::string(why) + ")"};
}

}  // namespace

std::string_view desktop_word(PictureDesktop desktop) {
  for (const auto& name : DESKTOP_NAMES) {
    if (name.desktop == desktop) return name.word;
  }
  return "none";
}

WayChoice choose_way(const SessionFacts& facts) {
  const std::string session = facts.current_desktop.empty() ? "no XDG_CURRENT_DESKTOP"
                                                            : facts.current_desktop;
  // A program drawing the desktop covers whatever lies beneath it: only its own picture can
  // be the sky.
  if (facts.desktop_program) {
    if (const auto desktop = desktop_of_program(*facts.desktop_program)) {
      return picture_way(*desktop, "its desktop drawn by " + *facts.desktop_program);
    }
    return {Way::live_layer, PictureDesktop::none,
            "sky in the desktop layer; the desktop is drawn by " + *facts.desktop_program +
                ", whose picture we cannot set, and may hide it"};
  }
  const NamedDesktop* named = named_desktop(facts.current_desktop);
  // GNOME, Cinnamon and Plasma draw the picture in their shell, on X11 and Wayland alike.
  if (named && named->shell_draws) return picture_way(named->desktop, session);
  if (!facts.x11 && facts.layer_shell) {
    return {Way::live_layer, PictureDesktop::none,
            "sky in the background layer (" + session + ")"};
  }
  if (facts.x11) {
    std::string line = "sky in the desktop layer (" + session + ")";
    if (named) {
      line += "; no " + std::string(desktop_word(named->desktop)) +
              " desktop program draws the desktop";
    }
    return {Way::live_layer, PictureDesktop::none, line};
  }
  if (named) return picture_way(named->desktop, session);
  return {Way::none, PictureDesktop::none,
          "no way to show the sky on this desktop (" + session +
              "): Wayland without layer-shell, and no desktop picture we know how to set"};
}

PictureLayout picture_layout(PictureDesktop desktop, std::size_t monitors) {
  switch (desktop) {
    case PictureDesktop::xfce:
    case PictureDesktop::kde:
      return PictureLayout::per_monitor;
    default:
      return monitors > 1 ? PictureLayout::spanned : PictureLayout::per_monitor;
  }
}

std::chrono::seconds picture_interval(PictureDesktop desktop) {
  // caja spends about 1.1 s of processor time fading each new picture in; xfdesktop and
  // pcmanfm about 0.1 s.
  return desktop == PictureDesktop::mate ? std::chrono::minutes(5) : std::chrono::minutes(1);
}

bool picture_due(const PictureClock& clock, std::chrono::steady_clock::time_point now,
                 std::chrono::seconds interval) {
  if (!clock.last_change || clock.event_pending) return true;
  return now - *clock.last_change >= interval;
}

std::string record_text(const PictureRecord& record) {
  Json values = Json::object();
  for (const auto& [key, value] : record.values) {
    values[key] = value ? Json(*value) : Json(nullptr);
  }
  std::string desktop;
  for (const auto& name : DESKTOP_NAMES) {
    if (name.desktop == record.desktop) desktop = name.key;
  }
  return Json{{"desktop", desktop}, {"values", values}}.dump(2) + "\n";
}

std::optional<PictureRecord> read_picture_record(std::string_view text, std::string& error) {
  auto read = json::parse(text);
  if (!read.value || !read.value->is_object()) {
    error = read.value ? "not a JSON object" : read.problem;
    return std::nullopt;
  }
  const Json& parsed = *read.value;
  PictureRecord record;
  const auto desktop = parsed.find("desktop");
  if (desktop == parsed.end() || !desktop->is_string()) {
    error = "no desktop named";
    return std::nullopt;
  }
  for (const auto& name : DESKTOP_NAMES) {
    if (name.key == desktop->get<std::string>()) record.desktop = name.desktop;
  }
  if (record.desktop == PictureDesktop::none) {
    error = "an unknown desktop: " + desktop->get<std::string>();
    return std::nullopt;
  }
  const auto values = parsed.find("values");
  if (values == parsed.end() || !values->is_object() || values->empty()) {
    error = "no values";
    return std::nullopt;
  }
  for (const auto& [key, value] : values->items()) {
    if (value.is_null()) {
      record.values[key] = std::nullopt;
    } else if (value.is_string()) {
      record.values[key] = value.get<std::string>();
    } else {
      error = "the value of " + key + " is not text";
      return std::nullopt;
    }
  }
  return record;
}

std::string picture_file_name(std::string_view monitor, bool second) {
  return "sky-picture-" + std::string(monitor) + (second ? "-b.png" : "-a.png");
}

bool is_our_picture(std::string_view path_or_uri) {
  const auto slash = path_or_uri.rfind('/');
  const auto name = slash == std::string_view::npos ? path_or_uri : path_or_uri.substr(slash + 1);
  return name.starts_with("sky-picture-") &&
         (name.ends_with("-a.png") || name.ends_with("-b.png"));
}

bool user_set_picture(const std::vector<std::string>& named_now,
                      const std::vector<std::string>& named_in_record) {
  return std::any_of(named_now.begin(), named_now.end(), [&](const std::string& file) {
    return !file.empty() && !is_our_picture(file) &&
           std::find(named_in_record.begin(), named_in_record.end(), file) ==
               named_in_record.end();
  });
}

}  // namespace lumeira::wallpaper
