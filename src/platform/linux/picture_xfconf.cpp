// The Xfce desktop's picture: xfdesktop keeps one per monitor and workspace in the xfconf
// channel xfce4-desktop and redraws as soon as a property changes. We talk to xfconfd on the
// session bus ourselves rather than through libxfconf, whose client caches whole channels and
// whose calls we could not bound.

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/picture_setters_impl.hpp"

namespace lumeira::platform {
namespace {

using wallpaper::PictureValues;

// xfconfd's interface, as it introspects itself (xfconf 4.18).
constexpr const char* XFCONF_NAME = "org.xfce.Xfconf";
constexpr const char* XFCONF_OBJECT = "/org/xfce/Xfconf";
constexpr const char* XFCONF_INTERFACE = "org.xfce.Xfconf";
constexpr std::string_view NOT_FOUND = "org.xfce.Xfconf.Error.PropertyNotFound";
constexpr std::string_view PERMISSION_DENIED = "org.xfce.Xfconf.Error.PermissionDenied";

// Where xfdesktop 4.18 keeps each picture: the property names it writes at its start,
// /backdrop/screen0/monitor<output>/workspace<n>/last-image and .../image-style.
constexpr const char* CHANNEL = "xfce4-desktop";
constexpr const char* BACKDROP = "/backdrop";
constexpr std::string_view MONITOR_PREFIX = "/backdrop/screen0/monitor";
constexpr std::string_view LAST_IMAGE = "last-image";
constexpr std::string_view IMAGE_STYLE = "image-style";
// XFCE_BACKDROP_IMAGE_ZOOMED in xfdesktop's xfce-backdrop.h: scaled to cover the monitor, the
// overflow cut. Our pictures have the monitor's size, so nothing is scaled or cut.
constexpr std::int32_t IMAGE_STYLE_ZOOMED = 5;

std::string property_name(std::string_view output, int workspace, std::string_view leaf) {
  std::string name(MONITOR_PREFIX);
  name += output;
  name += "/workspace" + std::to_string(workspace) + "/";
  name += leaf;
  return name;
}

// The output a picture property belongs to: "/backdrop/screen0/monitor<output>/workspace<n>/"
// followed by last-image or image-style; none for any other property.
std::optional<std::string> picture_property_output(std::string_view name) {
  if (!name.starts_with(MONITOR_PREFIX)) return std::nullopt;
  name.remove_prefix(MONITOR_PREFIX.size());
  const auto leaf_at = name.rfind('/');
  if (leaf_at == std::string_view::npos) return std::nullopt;
  const std::string_view leaf = name.substr(leaf_at + 1);
  if (leaf != LAST_IMAGE && leaf != IMAGE_STYLE) return std::nullopt;
  name.remove_suffix(name.size() - leaf_at);
  const auto workspace_at = name.rfind("/workspace");
  if (workspace_at == std::string_view::npos || workspace_at == 0) return std::nullopt;
  const std::string_view number = name.substr(workspace_at + std::string_view("/workspace").size());
  int workspace = -1;
  const auto [end, failure] =
      std::from_chars(number.data(), number.data() + number.size(), workspace);
  if (failure != std::errc() || end != number.data() + number.size() || number.empty())
    return std::nullopt;
  const std::string_view output = name.substr(0, workspace_at);
  if (output.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(output);
}

std::string printed(GVariant* value) {
  CharPtr text(g_variant_print(value, TRUE));
  return text.get();
}

// The outcome of one call to xfconfd.
struct Reply {
  VariantPtr value;    // none on failure
  std::string error;   // what went wrong, without GDBus's prefix
  std::string remote;  // the D-Bus error name xfconfd replied with, if it did
};

class XfconfSetter final : public PictureSetter {
 public:
  explicit XfconfSetter(PictureSetterOptions options) : options_(std::move(options)) {}

  std::optional<PictureValues> read(std::string& error) override {
    gave_up_ = false;
    auto existing = picture_properties(error);
    if (!existing) return std::nullopt;
    PictureValues values;
    std::set<std::string> outputs = shown_outputs_;
    for (const auto& [name, value] : *existing) {
      values[name] = printed(value.get());
      outputs.insert(*picture_property_output(name));
    }
    // Those `show` would create, recorded as unset so that restoring removes them again.
    for (const std::string& output : outputs) {
      for (int workspace = 0; workspace < workspace_count(); ++workspace) {
        values.try_emplace(property_name(output, workspace, LAST_IMAGE), std::nullopt);
        values.try_emplace(property_name(output, workspace, IMAGE_STYLE), std::nullopt);
      }
    }
    return values;
  }

  std::optional<std::string> locked() override {
    std::string error;
    const auto values = read(error);
    if (!values) return error;
    gave_up_ = false;
    for (const auto& [name, value] : *values) {
      Reply reply = call("IsPropertyLocked", g_variant_new("(ss)", CHANNEL, name.c_str()),
                         G_VARIANT_TYPE("(b)"));
      if (!reply.value)
        return "could not ask xfconfd whether the Xfce desktop's picture setting " + name +
               " is locked: " + reply.error;
      gboolean is_locked = FALSE;
      g_variant_get(reply.value.get(), "(b)", &is_locked);
      if (is_locked) return locked_text(name);
    }
    return std::nullopt;
  }

  std::optional<std::string> show(const PictureOrder& order) override {
    if (order.layout != wallpaper::PictureLayout::per_monitor)
      return std::string("the Xfce desktop takes a picture per monitor, not one across them");
    gave_up_ = false;
    std::string error;
    const auto current = picture_properties(error, /*none_is_empty=*/true);
    if (!current) return error;
    std::vector<std::string> errors;
    for (const MonitorPicture& monitor : order.monitors) {
      if (monitor.output.empty()) {
        errors.push_back("a monitor without an output name has no Xfce desktop picture setting");
        continue;
      }
      shown_outputs_.insert(monitor.output);
      for (int workspace = 0; workspace < workspace_count(); ++workspace) {
        // The style first: xfdesktop redraws on each change, and the new picture should be
        // drawn zoomed from its first showing.
        const std::pair<std::string_view, VariantPtr> writes[] = {
            {IMAGE_STYLE, VariantPtr(g_variant_ref_sink(g_variant_new_int32(IMAGE_STYLE_ZOOMED)))},
            {LAST_IMAGE,
             VariantPtr(g_variant_ref_sink(g_variant_new_string(monitor.file.c_str())))}};
        for (const auto& [leaf, value] : writes) {
          const std::string name = property_name(monitor.output, workspace, leaf);
          const auto now = current->find(name);
          if (now != current->end() && g_variant_equal(now->second.get(), value.get())) continue;
          if (auto failed = set(name, value.get())) {
            errors.push_back(*failed);
            if (gave_up_) return joined(errors);
          }
        }
      }
    }
    return errors.empty() ? std::nullopt : std::optional(joined(errors));
  }

  std::optional<std::string> restore(const PictureValues& values) override {
    gave_up_ = false;
    std::vector<std::string> errors;
    for (const auto& [name, text] : values) {
      std::optional<std::string> failed;
      if (text) {
        ErrorSlot parse_error;
        VariantPtr value(
            g_variant_parse(nullptr, text->c_str(), nullptr, nullptr, parse_error.out()));
        if (!value)
          failed = "the recorded value of the Xfce desktop's picture setting " + name +
                   " is not readable (" + parse_error.message() + ")";
        else
          failed = set(name, value.get());
      } else {
        failed = reset(name);
      }
      if (failed) errors.push_back(*failed);
      if (gave_up_) return joined(errors);
    }
    // Picture properties that came after the record (ours, for monitors the record did not
    // know) go too: the channel's pictures end as the record has them. A property xfdesktop
    // made meanwhile for a new monitor holds its default, which it falls back to when unset.
    std::string error;
    const auto now = picture_properties(error, /*none_is_empty=*/true);
    if (!now) {
      errors.push_back(error);
      return joined(errors);
    }
    for (const auto& [name, value] : *now) {
      if (values.contains(name)) continue;
      if (options_.log) options_.log("Xfce desktop: removing " + name + ", not in the record");
      if (auto failed = reset(name)) errors.push_back(*failed);
      if (gave_up_) break;
    }
    return errors.empty() ? std::nullopt : std::optional(joined(errors));
  }

  std::vector<std::string> files_named(const PictureValues& values) const override {
    std::vector<std::string> files;
    for (const auto& [name, text] : values) {
      if (!text || !picture_property_output(name) || !name.ends_with(LAST_IMAGE)) continue;
      VariantPtr value(
          g_variant_parse(G_VARIANT_TYPE_STRING, text->c_str(), nullptr, nullptr, nullptr));
      if (!value) continue;
      std::string file = g_variant_get_string(value.get(), nullptr);
      // xfdesktop stores paths; a URI put there by hand still names a file.
      if (file.starts_with("file://")) {
        CharPtr path(g_filename_from_uri(file.c_str(), nullptr, nullptr));
        if (path) file = path.get();
      }
      if (!file.empty()) files.push_back(std::move(file));
    }
    return files;
  }

 private:
  int workspace_count() const {
    return options_.workspaces ? std::max(1, options_.workspaces()) : 1;
  }

  static std::string locked_text(const std::string& name) {
    return "the Xfce desktop's picture setting " + name + " is locked";
  }

  static std::string joined(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& error : errors) text += (text.empty() ? "" : "; ") + error;
    return text;
  }

  GDBusConnection* bus(std::string& error) {
    if (options_.bus != nullptr) return options_.bus;
    if (!own_bus_) {
      ErrorSlot failure;
      own_bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, failure.out()));
      if (!own_bus_) error = std::string("no session bus: ") + failure.message();
    }
    return own_bus_.get();
  }

  // One bounded call. After a timeout the rest of a sequence is given up: xfconfd hangs, and
  // each further call would cost the whole bound again.
  Reply call(const char* method, GVariant* arguments, const GVariantType* reply_type) {
    Reply reply;
    GDBusConnection* connection = bus(reply.error);
    if (connection == nullptr) {
      g_variant_unref(g_variant_ref_sink(arguments));
      return reply;
    }
    ErrorSlot error;
    reply.value.reset(g_dbus_connection_call_sync(
        connection, XFCONF_NAME, XFCONF_OBJECT, XFCONF_INTERFACE, method, arguments, reply_type,
        G_DBUS_CALL_FLAGS_NONE, options_.timeout_ms, nullptr, error.out()));
    if (reply.value) return reply;
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      gave_up_ = true;
      reply.error = "xfconfd did not answer within " + std::to_string(options_.timeout_ms) + " ms";
      return reply;
    }
    if (CharPtr remote{g_dbus_error_get_remote_error(error.get())}) reply.remote = remote.get();
    g_dbus_error_strip_remote_error(*error.out());
    reply.error = error.message();
    return reply;
  }

  // The picture properties there are now, by name. With `none_is_empty`, a channel without
  // backdrop settings gives none; else it is an error: xfdesktop writes them at its start, so
  // their absence means it does not run in this session.
  std::optional<std::map<std::string, VariantPtr>> picture_properties(std::string& error,
                                                                      bool none_is_empty = false) {
    Reply reply = call("GetAllProperties", g_variant_new("(ss)", CHANNEL, BACKDROP),
                       G_VARIANT_TYPE("(a{sv})"));
    std::map<std::string, VariantPtr> properties;
    if (!reply.value) {
      if (reply.remote == NOT_FOUND && none_is_empty) return properties;
      if (reply.remote == NOT_FOUND)
        error = std::string("the xfconf channel ") + CHANNEL +
                " has no backdrop settings: xfdesktop has not run in this session";
      else
        error = std::string("could not read the xfconf channel ") + CHANNEL + ": " + reply.error;
      return std::nullopt;
    }
    VariantPtr all(g_variant_get_child_value(reply.value.get(), 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, all.get());
    const char* name = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
      VariantPtr owned(value);
      if (picture_property_output(name)) properties.emplace(name, std::move(owned));
    }
    if (properties.empty() && !none_is_empty) {
      error = std::string("the xfconf channel ") + CHANNEL +
              " holds no picture settings: xfdesktop has not run in this session";
      return std::nullopt;
    }
    return properties;
  }

  std::optional<std::string> set(const std::string& name, GVariant* value) {
    Reply reply =
        call("SetProperty", g_variant_new("(ssv)", CHANNEL, name.c_str(), value), nullptr);
    if (reply.value) return std::nullopt;
    if (reply.remote == PERMISSION_DENIED) return locked_text(name);
    return "could not set the Xfce desktop's picture setting " + name + ": " + reply.error;
  }

  std::optional<std::string> reset(const std::string& name) {
    Reply reply =
        call("ResetProperty", g_variant_new("(ssb)", CHANNEL, name.c_str(), FALSE), nullptr);
    // Unset already is what a reset wants.
    if (reply.value || reply.remote == NOT_FOUND) return std::nullopt;
    if (reply.remote == PERMISSION_DENIED) return locked_text(name);
    return "could not reset the Xfce desktop's picture setting " + name + ": " + reply.error;
  }

  PictureSetterOptions options_;
  ObjectPtr<GDBusConnection> own_bus_;
  // The outputs shown on by this setter, whose properties a later `read` reports even before
  // they exist.
  std::set<std::string> shown_outputs_;
  bool gave_up_ = false;
};

}  // namespace

std::unique_ptr<PictureSetter> make_xfconf_setter(PictureSetterOptions options) {
  return std::make_unique<XfconfSetter>(std::move(options));
}

}  // namespace lumeira::platform
