// The desktop's picture in Plasma: each screen's desktop containment has a wallpaper plugin of
// its own, and the image plugin's picture in the containment's configuration. Plasma offers no
// settings interface for either; its desktop scripting interface on the session bus reads and
// writes them, one ECMAScript program per call, with print() as the only way back.

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/picture_setters_impl.hpp"

namespace lumeira::platform {
namespace {

using wallpaper::PictureLayout;
using wallpaper::PictureValues;

constexpr const char* SERVICE = "org.kde.plasmashell";
constexpr const char* OBJECT = "/PlasmaShell";
constexpr const char* INTERFACE = "org.kde.PlasmaShell";

constexpr const char* KEY_PREFIX = "screen";
constexpr const char* PLUGIN_SUFFIX = "-plugin";

// Shared by the scripts: the image plugin's configuration group, as Plasma names it.
constexpr const char* SCRIPT_PRELUDE = R"js(
var IMAGE_PLUGIN = "org.kde.image";
var IMAGE_GROUP = ["Wallpaper", IMAGE_PLUGIN, "General"];
function screenDesktops() {
  var all = desktops(), found = [];
  for (var i = 0; i < all.length; ++i) if (all[i].screen >= 0) found.push(all[i]);
  return found;
}
function setImage(d, image) {
  d.currentConfigGroup = IMAGE_GROUP;
  d.writeConfig("Image", image);
}
function reload(d) {
  if (typeof d.reloadConfig == "function") d.reloadConfig();
}
)js";

// Prints [{screen, plugin, image}] for each screen's desktop. Plasma's print adds no line
// break of its own in the answer, and a picture's name may hold any character: JSON keeps the
// answer unambiguous.
constexpr const char* READ_SCRIPT = R"js(
var found = [];
var ds = screenDesktops();
for (var i = 0; i < ds.length; ++i) {
  var d = ds[i];
  d.currentConfigGroup = IMAGE_GROUP;
  var image = d.readConfig("Image", "");
  found.push({screen: d.screen, plugin: String(d.wallpaperPlugin),
              image: image === undefined || image === null ? "" : String(image)});
}
print(JSON.stringify(found));
)js";

// Given `monitors` ([{x, y, width, height, uri}]), shows each on the screen of the same
// rectangle; screens left over (Plasma counts in scaled pixels when the display is scaled)
// take the monitors left over in order. Prints the screens set.
constexpr const char* SHOW_SCRIPT = R"js(
var ds = screenDesktops();
var screens = [];
for (var i = 0; i < ds.length; ++i)
  if (screens.indexOf(ds[i].screen) < 0) screens.push(ds[i].screen);
screens.sort(function (a, b) { return a - b; });
var chosen = {}, taken = [];
for (var s = 0; s < screens.length; ++s) {
  var g = screenGeometry(screens[s]);
  for (var m = 0; m < monitors.length; ++m) {
    var o = monitors[m];
    if (!taken[m] && g && g.x == o.x && g.y == o.y && g.width == o.width && g.height == o.height) {
      chosen[screens[s]] = m;
      taken[m] = true;
      break;
    }
  }
}
for (var s = 0; s < screens.length; ++s) {
  if (chosen[screens[s]] !== undefined) continue;
  for (var m = 0; m < monitors.length; ++m) {
    if (!taken[m]) {
      chosen[screens[s]] = m;
      taken[m] = true;
      break;
    }
  }
}
var shown = [];
for (var i = 0; i < ds.length; ++i) {
  var d = ds[i], m = chosen[d.screen];
  if (m === undefined) continue;
  d.wallpaperPlugin = IMAGE_PLUGIN;
  setImage(d, monitors[m].uri);
  reload(d);
  if (shown.indexOf(d.screen) < 0) shown.push(d.screen);
}
print(JSON.stringify(shown));
)js";

// Given `recorded` ({"<screen>": {plugin, image}}), writes them back; the picture first, so
// that a plugin other than the image plugin finds the user's picture kept for later. Prints
// the screens restored.
constexpr const char* RESTORE_SCRIPT = R"js(
var ds = screenDesktops();
var restored = [];
for (var i = 0; i < ds.length; ++i) {
  var d = ds[i], r = recorded[String(d.screen)];
  if (!r) continue;
  if (typeof r.image == "string") setImage(d, r.image);
  if (typeof r.plugin == "string") d.wallpaperPlugin = r.plugin;
  reload(d);
  if (restored.indexOf(d.screen) < 0) restored.push(d.screen);
}
print(JSON.stringify(restored));
)js";

// A value embedded in a script: JSON text is an ECMAScript literal, and escaped down to ASCII
// it holds no quote, line break or line separator that could end the literal early.
std::string literal(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string variant_text(const std::string& text) {
  VariantPtr value(g_variant_ref_sink(g_variant_new_string(text.c_str())));
  CharPtr printed(g_variant_print(value.get(), TRUE));
  return printed.get();
}

std::optional<std::string> string_of(const std::string& text) {
  VariantPtr value(g_variant_parse(G_VARIANT_TYPE_STRING, text.c_str(), nullptr, nullptr, nullptr));
  if (!value) return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

void add_error(std::optional<std::string>& errors, const std::string& error) {
  errors = errors ? *errors + "; " + error : error;
}

// A value's key: the screen, and whether it names the plugin (else the picture).
struct ScreenKey {
  int screen = 0;
  bool plugin = false;
};

std::optional<ScreenKey> parse_key(std::string_view key) {
  const std::string_view prefix = KEY_PREFIX;
  const std::string_view suffix = PLUGIN_SUFFIX;
  if (!key.starts_with(prefix)) return std::nullopt;
  key.remove_prefix(prefix.size());
  ScreenKey parsed;
  if (key.ends_with(suffix)) {
    parsed.plugin = true;
    key.remove_suffix(suffix.size());
  }
  const auto [end, problem] = std::from_chars(key.data(), key.data() + key.size(), parsed.screen);
  if (key.empty() || problem != std::errc() || end != key.data() + key.size() || parsed.screen < 0)
    return std::nullopt;
  return parsed;
}

std::string key_for(int screen, bool plugin) {
  return KEY_PREFIX + std::to_string(screen) + (plugin ? PLUGIN_SUFFIX : "");
}

// The screens a script printed it changed.
std::optional<std::set<int>> screens_printed(const std::string& output) {
  auto parsed = json::parse(output).value;
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::set<int> screens;
  for (const auto& screen : *parsed) {
    if (!screen.is_number_integer()) return std::nullopt;
    screens.insert(screen.get<int>());
  }
  return screens;
}

class PlasmaSetter final : public PictureSetter {
 public:
  explicit PlasmaSetter(PictureSetterOptions options) : options_(std::move(options)) {
    if (options_.bus) bus_.reset(G_DBUS_CONNECTION(g_object_ref(options_.bus)));
  }

  std::optional<PictureValues> read(std::string& error) override {
    auto output = evaluate(READ_SCRIPT, error);
    if (!output) return std::nullopt;
    auto parsed = json::parse(*output).value;
    if (!parsed || !parsed->is_array()) {
      error = "Plasma's answer about its desktops is not understood: " + *output;
      return std::nullopt;
    }
    PictureValues values;
    for (const auto& desktop : *parsed) {
      const bool understood = desktop.is_object() && desktop.contains("screen") &&
                              desktop["screen"].is_number_integer() && desktop.contains("plugin") &&
                              desktop["plugin"].is_string() && desktop.contains("image") &&
                              desktop["image"].is_string();
      if (!understood) {
        error = "Plasma's answer about its desktops is not understood: " + *output;
        return std::nullopt;
      }
      const int screen = desktop["screen"].get<int>();
      // Desktops sharing a screen share its picture: the first one's stands for them.
      values.try_emplace(key_for(screen, false), variant_text(desktop["image"].get<std::string>()));
      values.try_emplace(key_for(screen, true), variant_text(desktop["plugin"].get<std::string>()));
    }
    if (values.empty()) {
      error = "Plasma has no desktop on any screen";
      return std::nullopt;
    }
    return values;
  }

  // Plasma refuses every script while its widgets are locked; an empty one asks whether.
  std::optional<std::string> locked() override {
    std::string error;
    if (!evaluate("", error)) return error;
    return std::nullopt;
  }

  std::optional<std::string> show(const PictureOrder& order) override {
    Json monitors = Json::array();
    auto add = [&](const MonitorPicture& monitor) -> bool {
      CharPtr uri(g_filename_to_uri(monitor.file.c_str(), nullptr, nullptr));
      if (!uri) return false;
      monitors.push_back({{"x", monitor.x},
                          {"y", monitor.y},
                          {"width", monitor.width},
                          {"height", monitor.height},
                          {"uri", uri.get()}});
      return true;
    };
    bool named = true;
    if (order.layout == PictureLayout::per_monitor) {
      for (const auto& monitor : order.monitors) named = named && add(monitor);
    } else {
      // Plasma shows a picture per screen: the spanned one goes on each.
      MonitorPicture whole;
      whole.file = order.spanned;
      for (std::size_t i = 0; i < std::max<std::size_t>(order.monitor_count, 1); ++i)
        named = named && add(whole);
    }
    if (!named) return std::string("a picture to show has no file URI (a relative path?)");
    if (monitors.empty()) return std::string("no monitor was given a picture");

    std::string error;
    auto output = evaluate("var monitors = " + literal(monitors) + ";\n" + SHOW_SCRIPT, error);
    if (!output) return error;
    auto shown = screens_printed(*output);
    if (!shown) return "Plasma's answer about the pictures set is not understood: " + *output;
    if (shown->empty()) return std::string("Plasma has no desktop on any screen");
    if (shown->size() < monitors.size() && options_.log)
      options_.log("Plasma has desktops on " + std::to_string(shown->size()) + " screens for " +
                   std::to_string(monitors.size()) + " monitors");
    return std::nullopt;
  }

  std::optional<std::string> restore(const PictureValues& values) override {
    std::optional<std::string> errors;
    Json recorded = Json::object();
    for (const auto& [key, text] : values) {
      const auto parsed = parse_key(key);
      if (!parsed) {
        add_error(errors, "the recorded key " + key + " names no Plasma screen");
        continue;
      }
      if (!text) continue;
      const auto value = string_of(*text);
      if (!value) {
        add_error(errors,
                  "the recorded value " + *text + " for Plasma's " + key + " is not a text");
        continue;
      }
      recorded[std::to_string(parsed->screen)][parsed->plugin ? "plugin" : "image"] = *value;
    }
    if (recorded.empty()) return errors;

    std::string error;
    auto output = evaluate("var recorded = " + literal(recorded) + ";\n" + RESTORE_SCRIPT, error);
    if (!output) {
      add_error(errors, error);
      return errors;
    }
    auto restored = screens_printed(*output);
    if (!restored) {
      add_error(errors,
                "Plasma's answer about the pictures restored is not understood: " + *output);
      return errors;
    }
    for (const auto& [screen, unused] : recorded.items()) {
      if (!restored->contains(std::stoi(screen)))
        add_error(errors, "Plasma has no desktop on screen " + screen + " to restore");
    }
    return errors;
  }

  std::vector<std::string> files_named(const PictureValues& values) const override {
    std::vector<std::string> files;
    for (const auto& [key, text] : values) {
      const auto parsed = parse_key(key);
      if (!parsed || parsed->plugin || !text) continue;
      const auto image = string_of(*text);
      if (!image || image->empty()) continue;
      // Plasma takes a plain path as well as a file URI.
      if (image->starts_with("/")) {
        files.push_back(*image);
      } else if (CharPtr path(g_filename_from_uri(image->c_str(), nullptr, nullptr)); path) {
        files.emplace_back(path.get());
      }
    }
    return files;
  }

 private:
  // Runs a script in Plasma: what it printed, or none with `error` saying why.
  std::optional<std::string> evaluate(const std::string& script, std::string& error) {
    ErrorSlot failure;
    if (!bus_) {
      bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, failure.out()));
      if (!bus_) {
        error = std::string("there is no session bus to reach Plasma on: ") + failure.message();
        return std::nullopt;
      }
    }
    const std::string whole = SCRIPT_PRELUDE + script;
    // No auto-start: outside Plasma, a call must not start its shell.
    VariantPtr reply(g_dbus_connection_call_sync(
        bus_.get(), SERVICE, OBJECT, INTERFACE, "evaluateScript",
        g_variant_new("(s)", whole.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        options_.timeout_ms, nullptr, failure.out()));
    if (!reply) {
      error = why_not(failure.get());
      return std::nullopt;
    }
    const char* output = nullptr;
    g_variant_get(reply.get(), "(&s)", &output);
    return std::string(output);
  }

  std::string why_not(const GError* failure) const {
    if (g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
      return "Plasma is not on the session bus";
    if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      return "Plasma did not answer within " + std::to_string(options_.timeout_ms) + " ms";
    GError* copy = g_error_copy(failure);
    g_dbus_error_strip_remote_error(copy);
    std::string text = std::string("Plasma refused the desktop script: ") + copy->message;
    g_error_free(copy);
    return text;
  }

  PictureSetterOptions options_;
  ObjectPtr<GDBusConnection> bus_;
};

}  // namespace

std::unique_ptr<PictureSetter> make_plasma_setter(PictureSetterOptions options) {
  return std::make_unique<PlasmaSetter>(std::move(options));
}

}  // namespace lumeira::platform
