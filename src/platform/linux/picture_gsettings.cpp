// The desktop's picture through GSettings: GNOME, Cinnamon and MATE keep it in a schema each,
// with the same two ideas (the picture, how it fills the screen) under slightly different keys.

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/picture_setters_impl.hpp"

namespace lumeira::platform {
namespace {

using wallpaper::PictureDesktop;
using wallpaper::PictureLayout;
using wallpaper::PictureValues;

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

struct SchemaKeyUnref {
  void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
};
using SchemaKeyPtr = std::unique_ptr<GSettingsSchemaKey, SchemaKeyUnref>;

struct PictureKey {
  const char* name;
  bool required;  // picture-uri-dark came with GNOME 42; older schemas lack it
};

// Where a desktop keeps its picture.
struct Plan {
  const char* schema;
  std::vector<PictureKey> pictures;
  bool uri;  // the picture keys hold file:// URIs; else plain paths (MATE)
};

constexpr const char* OPTIONS_KEY = "picture-options";

std::optional<Plan> plan_for(PictureDesktop desktop) {
  switch (desktop) {
    case PictureDesktop::gnome:
      return Plan{"org.gnome.desktop.background",
                  {{"picture-uri", true}, {"picture-uri-dark", false}},
                  true};
    case PictureDesktop::cinnamon:
      return Plan{"org.cinnamon.desktop.background", {{"picture-uri", true}}, true};
    case PictureDesktop::mate:
      return Plan{"org.mate.background", {{"picture-filename", true}}, false};
    default:
      return std::nullopt;
  }
}

std::string variant_text(GVariant* value) {
  CharPtr text(g_variant_print(value, TRUE));
  return text.get();
}

std::optional<std::string> string_of(const std::string& text) {
  VariantPtr value(g_variant_parse(G_VARIANT_TYPE_STRING, text.c_str(), nullptr, nullptr, nullptr));
  if (!value) return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

void add_error(std::optional<std::string>& errors, const std::string& error) {
  errors = errors ? *errors + "; " + error : error;
}

// The schema as installed, with a settings object on it and the keys of ours it has.
struct Opened {
  SchemaPtr schema;
  ObjectPtr<GSettings> settings;
  std::vector<std::string> keys;  // the picture keys, then the options key
  std::size_t pictures = 0;       // how many of `keys` are picture keys
};

class GSettingsSetter final : public PictureSetter {
 public:
  explicit GSettingsSetter(Plan plan) : plan_(std::move(plan)) {}

  std::optional<PictureValues> read(std::string& error) override {
    auto opened = open(error);
    if (!opened) return std::nullopt;
    PictureValues values;
    for (const auto& key : opened->keys) {
      // A key the user never set has no user value: recorded as none, it is reset on
      // restore, so that it follows the desktop's default again as before.
      VariantPtr user(g_settings_get_user_value(opened->settings.get(), key.c_str()));
      values[key] = user ? std::optional(variant_text(user.get())) : std::nullopt;
    }
    return values;
  }

  std::optional<std::string> locked() override {
    std::string error;
    auto opened = open(error);
    if (!opened) return error;
    for (const auto& key : opened->keys) {
      if (!g_settings_is_writable(opened->settings.get(), key.c_str()))
        return "the desktop's picture setting " + std::string(plan_.schema) + " " + key +
               " is locked";
    }
    return std::nullopt;
  }

  std::optional<std::string> show(const PictureOrder& order) override {
    std::filesystem::path file;
    bool spanned = false;
    if (order.layout == PictureLayout::spanned) {
      file = order.spanned;
      spanned = order.monitor_count > 1;
    } else if (order.monitors.size() == 1) {
      file = order.monitors.front().file;
    } else {
      return std::string(plan_.schema) + " has one picture for all monitors, not one each";
    }
    auto picture = picture_text(file);
    if (!picture) return "the picture " + file.string() + " cannot be named in " + plan_.schema;

    std::string error;
    auto opened = open(error);
    if (!opened) return error;
    // The options without the picture would show the old picture wrongly: all or nothing.
    if (auto why = locked()) return why;

    std::vector<std::pair<std::string, VariantPtr>> writes;
    for (std::size_t i = 0; i < opened->keys.size(); ++i) {
      const char* text = i < opened->pictures ? picture->c_str() : spanned ? "spanned" : "zoom";
      writes.emplace_back(opened->keys[i],
                          VariantPtr(g_variant_ref_sink(g_variant_new_string(text))));
    }
    return write(*opened, writes);
  }

  std::optional<std::string> restore(const PictureValues& values) override {
    std::string error;
    auto opened = open(error);
    if (!opened) return error;
    std::optional<std::string> errors;
    std::vector<std::pair<std::string, VariantPtr>> writes;
    for (const auto& [key, text] : values) {
      const std::string where = std::string(plan_.schema) + " " + key;
      if (!g_settings_schema_has_key(opened->schema.get(), key.c_str())) {
        add_error(errors, "the desktop's picture setting " + where + " does not exist");
        continue;
      }
      if (!text) {
        writes.emplace_back(key, nullptr);
        continue;
      }
      SchemaKeyPtr schema_key(g_settings_schema_get_key(opened->schema.get(), key.c_str()));
      VariantPtr value(g_variant_parse(g_settings_schema_key_get_value_type(schema_key.get()),
                                       text->c_str(), nullptr, nullptr, nullptr));
      if (!value || !g_settings_schema_key_range_check(schema_key.get(), value.get())) {
        add_error(errors, "the recorded value " + *text + " is not one for " + where);
        continue;
      }
      writes.emplace_back(key, std::move(value));
    }
    if (auto failed = write(*opened, writes)) add_error(errors, *failed);
    return errors;
  }

  std::vector<std::string> files_named(const PictureValues& values) const override {
    std::vector<std::string> files;
    for (const auto& picture : plan_.pictures) {
      auto found = values.find(picture.name);
      if (found == values.end() || !found->second) continue;
      auto text = string_of(*found->second);
      if (!text || text->empty()) continue;
      if (!plan_.uri) {
        files.push_back(*text);
        continue;
      }
      CharPtr path(g_filename_from_uri(text->c_str(), nullptr, nullptr));
      if (path) files.emplace_back(path.get());
    }
    return files;
  }

 private:
  std::optional<Opened> open(std::string& error) const {
    // g_settings_new on a schema that is not installed aborts the process: look it up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    SchemaPtr schema(source ? g_settings_schema_source_lookup(source, plan_.schema, TRUE)
                            : nullptr);
    if (!schema) {
      error = "the GSettings schema " + std::string(plan_.schema) + " is not installed";
      return std::nullopt;
    }
    Opened opened;
    for (const auto& picture : plan_.pictures) {
      if (g_settings_schema_has_key(schema.get(), picture.name)) {
        opened.keys.emplace_back(picture.name);
      } else if (picture.required) {
        error = "the GSettings schema " + std::string(plan_.schema) + " has no key " + picture.name;
        return std::nullopt;
      }
    }
    opened.pictures = opened.keys.size();
    if (!g_settings_schema_has_key(schema.get(), OPTIONS_KEY)) {
      error = "the GSettings schema " + std::string(plan_.schema) + " has no key " + OPTIONS_KEY;
      return std::nullopt;
    }
    opened.keys.emplace_back(OPTIONS_KEY);
    opened.settings.reset(g_settings_new_full(schema.get(), nullptr, nullptr));
    opened.schema = std::move(schema);
    return opened;
  }

  // The picture as the picture keys hold it.
  std::optional<std::string> picture_text(const std::filesystem::path& file) const {
    if (plan_.uri) {
      CharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
      if (uri) return std::string(uri.get());
      return std::nullopt;
    }
    // A GSettings string is UTF-8 text.
    if (!g_utf8_validate(file.c_str(), -1, nullptr)) return std::nullopt;
    return file.string();
  }

  // Writes the values (none: resets the key) in one change, so that the desktop never sees a
  // new picture with the old options. The backend takes or refuses a change whole, so a
  // locked key is left out of it; and GSettings tells nothing of a delayed write the backend
  // refused, so each key is read back once the backend has taken the change.
  std::optional<std::string> write(const Opened& opened,
                                   const std::vector<std::pair<std::string, VariantPtr>>& writes) {
    GSettings* settings = opened.settings.get();
    std::optional<std::string> errors;
    auto where = [&](const std::string& key) {
      return "the desktop's picture setting " + std::string(plan_.schema) + " " + key;
    };
    std::vector<const std::pair<std::string, VariantPtr>*> writable;
    for (const auto& change : writes) {
      if (g_settings_is_writable(settings, change.first.c_str()))
        writable.push_back(&change);
      else
        add_error(errors, where(change.first) + " is locked");
    }
    if (writable.empty()) return errors;

    g_settings_delay(settings);
    for (const auto* change : writable) {
      if (change->second)
        g_settings_set_value(settings, change->first.c_str(), change->second.get());
      else
        g_settings_reset(settings, change->first.c_str());
    }
    g_settings_apply(settings);
    g_settings_sync();

    for (const auto* change : writable) {
      VariantPtr now(g_settings_get_user_value(settings, change->first.c_str()));
      const bool written =
          change->second ? now && g_variant_equal(now.get(), change->second.get()) : !now;
      if (!written) add_error(errors, where(change->first) + " was not written");
    }
    return errors;
  }

  Plan plan_;
};

}  // namespace

// GSettings takes no bound: reads come from the backend's own database, and the one wait,
// g_settings_sync for the settings service to take a change, is bounded by D-Bus's default.
std::unique_ptr<PictureSetter> make_gsettings_setter(PictureDesktop desktop,
                                                     PictureSetterOptions /*options*/) {
  auto plan = plan_for(desktop);
  if (!plan) return nullptr;
  return std::make_unique<GSettingsSetter>(std::move(*plan));
}

}  // namespace lumeira::platform
