// The LXDE and LXQt desktops' picture: the running pcmanfm (or pcmanfm-qt) desktop takes a new
// one from its own command line (a second instance hands its options to the first and exits),
// and writes it to its settings file, which is where we read the user's picture back.
//
// Measured with pcmanfm 1.3.2: the instance drawing the desktop answers within a few tenths of
// a second and saves desktop-items-0.conf (group [*], keys wallpaper and wallpaper_mode) in
// its own profile's folder, whichever profile the second instance names; an unknown mode or
// an unreadable picture is ignored with exit status 0; with no desktop instance running, the
// command becomes the first instance itself and never exits, and it takes SIGTERM only from
// its main loop, which it has not started: only SIGKILL ends it. It changes the picture of the
// first monitor's desktop only (pcmanfm_run uses fm_desktop_get(screen, 0)), so a spanned
// picture reaches further monitors only where their own settings show it already.
//
// pcmanfm-qt is read from its sources (settings.cpp, application.cpp), not run: settings.conf,
// group [Desktop], keys Wallpaper and WallpaperMode; QCommandLineParser options.

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/picture_setters_impl.hpp"

namespace lumeira::platform {

using wallpaper::PictureValues;

std::vector<std::string> pcmanfm_command(bool qt, const std::optional<std::string>& file,
                                         const std::optional<std::string>& mode) {
  std::vector<std::string> command{qt ? "pcmanfm-qt" : "pcmanfm"};
  // pcmanfm's GOption parser and pcmanfm-qt's QCommandLineParser both take "--option=value";
  // the joined form also keeps a value starting with '-' from reading as an option.
  if (file) command.push_back("--set-wallpaper=" + *file);
  if (mode) command.push_back("--wallpaper-mode=" + *mode);
  return command;
}

std::string pcmanfm_mode(bool qt, std::size_t monitors) {
  // pcmanfm-qt on X11 draws one pixmap over the whole virtual screen: "stretch" lays the
  // picture across every monitor (unless the user asked for PerScreenWallpaper).
  if (qt) return "stretch";
  // pcmanfm's "screen" stretches over the whole X screen, each monitor showing its part;
  // "crop" fills one monitor, keeping the shape should the picture be a pixel off.
  return monitors > 1 ? "screen" : "crop";
}

std::string pcmanfm_profile(const std::vector<std::string>& command_line) {
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    const std::string_view argument = command_line[i];
    std::string_view profile;
    if (argument.starts_with("--profile="))
      profile = argument.substr(std::string_view("--profile=").size());
    else if ((argument == "--profile" || argument == "-p") && i + 1 < command_line.size())
      profile = command_line[++i];
    else if (argument.starts_with("-p") && argument.size() > 2 && argument[1] != '-')
      profile = argument.substr(2);
    if (!profile.empty()) return std::string(profile);
  }
  return "default";
}

namespace {

struct Keys {
  const char* group;
  const char* wallpaper;
  const char* mode;
};
Keys keys_for(bool qt) {
  return qt ? Keys{"Desktop", "Wallpaper", "WallpaperMode"}
            : Keys{"*", "wallpaper", "wallpaper_mode"};
}

std::string string_text(const std::string& value) {
  VariantPtr text(g_variant_ref_sink(g_variant_new_string(value.c_str())));
  CharPtr printed(g_variant_print(text.get(), TRUE));
  return printed.get();
}

std::optional<std::string> string_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  VariantPtr value(
      g_variant_parse(G_VARIANT_TYPE_STRING, text->c_str(), nullptr, nullptr, nullptr));
  if (!value) return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

std::optional<std::string> value_of(const PictureValues& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? std::nullopt : string_of(found->second);
}

std::string command_text(const std::vector<std::string>& command) {
  std::string text;
  for (const std::string& argument : command) text += (text.empty() ? "" : " ") + argument;
  return text;
}

std::vector<std::string> nul_separated(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> parts;
  std::string part;
  while (std::getline(in, part, '\0')) parts.push_back(part);
  return parts;
}

std::optional<std::string> environment_value(const std::vector<std::string>& environment,
                                             std::string_view name) {
  for (const std::string& entry : environment)
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

// The command line of our user's pcmanfm desktop on our display: the profile it names is the
// folder it keeps its settings in. Another session's (another display's) is not ours.
std::optional<std::vector<std::string>> desktop_command_line(std::string_view program) {
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", failure)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat owner {};
    if (stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != getuid()) continue;
    const auto command_line = nul_separated(entry.path() / "cmdline");
    if (command_line.empty() ||
        std::filesystem::path(command_line[0]).filename() != std::filesystem::path(program))
      continue;
    bool desktop = false;
    for (const std::string& argument : command_line) desktop = desktop || argument == "--desktop";
    if (!desktop) continue;
    const auto environment = nul_separated(entry.path() / "environ");
    bool other_display = false;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* ours = std::getenv(name);
      const auto theirs = environment_value(environment, name);
      other_display = other_display || (ours != nullptr && theirs && *theirs != ours);
    }
    if (!other_display) return command_line;
  }
  return std::nullopt;
}

// Runs a command to its end, bounded: a hung program is killed.
std::optional<std::string> run(const std::vector<std::string>& command, int timeout_ms) {
  std::vector<const char*> argv;
  for (const std::string& argument : command) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  ErrorSlot error;
  ObjectPtr<GSubprocess> process(
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                      G_SUBPROCESS_FLAGS_STDERR_PIPE),
                        error.out()));
  if (!process) return command_text(command) + " could not start: " + error.message();

  // A context of our own, so that nothing else runs on the user-interface thread meanwhile.
  const std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> own_context(
      g_main_context_new(), g_main_context_unref);
  GMainContext* context = own_context.get();
  g_main_context_push_thread_default(context);
  struct Outcome {
    bool done = false;
    bool timed_out = false;
    std::string stderr_text;
  } outcome;
  ObjectPtr<GCancellable> cancel(g_cancellable_new());
  g_subprocess_communicate_utf8_async(
      process.get(), nullptr, cancel.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* finished = static_cast<Outcome*>(data);
        char* err_text = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, nullptr, &err_text,
                                             nullptr);
        if (err_text != nullptr) finished->stderr_text = err_text;
        g_free(err_text);
        finished->done = true;
      },
      &outcome);
  SourcePtr timer(g_timeout_source_new(static_cast<guint>(std::max(timeout_ms, 0))));
  g_source_set_callback(
      timer.get(),
      [](gpointer data) -> gboolean {
        static_cast<Outcome*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      &outcome, nullptr);
  g_source_attach(timer.get(), context);
  while (!outcome.done && !outcome.timed_out) g_main_context_iteration(context, TRUE);
  if (!outcome.done) {
    g_subprocess_force_exit(process.get());
    g_cancellable_cancel(cancel.get());
    while (!outcome.done) g_main_context_iteration(context, TRUE);
  }
  g_source_destroy(timer.get());
  g_subprocess_wait(process.get(), nullptr, nullptr);
  g_main_context_pop_thread_default(context);

  if (outcome.timed_out && !g_subprocess_get_successful(process.get()))
    return command_text(command) + " did not finish within " + std::to_string(timeout_ms) +
           " ms (is the desktop program running?)";
  if (g_subprocess_get_successful(process.get())) return std::nullopt;
  std::string said = outcome.stderr_text;
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  if (const auto line = said.rfind('\n'); line != std::string::npos) said = said.substr(line + 1);
  const std::string how =
      g_subprocess_get_if_exited(process.get())
          ? "exit status " + std::to_string(g_subprocess_get_exit_status(process.get()))
          : "signal " + std::to_string(g_subprocess_get_term_sig(process.get()));
  return command_text(command) + " failed with " + how + (said.empty() ? "" : ": " + said);
}

class PcmanfmSetter final : public PictureSetter {
 public:
  PcmanfmSetter(bool qt, PictureSetterOptions options) : qt_(qt), options_(std::move(options)) {}

  std::optional<PictureValues> read(std::string& error) override {
    return read_pcmanfm_settings(qt_, settings_file(), error);
  }

  // Neither program knows locked settings.
  std::optional<std::string> locked() override { return std::nullopt; }

  std::optional<std::string> show(const PictureOrder& order) override {
    std::filesystem::path file = order.spanned;
    std::size_t monitors = order.monitor_count;
    if (order.layout == wallpaper::PictureLayout::per_monitor) {
      if (order.monitors.size() != 1)
        return std::string(program()) + " shows one picture across all monitors, not one each";
      file = order.monitors.front().file;
      monitors = 1;
    }
    if (file.empty()) return std::string("no picture to hand to ") + program();
    return run(pcmanfm_command(qt_, file.string(), pcmanfm_mode(qt_, monitors)),
               options_.timeout_ms);
  }

  // The recorded picture and mode; a recorded "color" (pcmanfm) or "none" (pcmanfm-qt) mode
  // hides the picture again. A picture recorded as unset cannot be unset through the command
  // line: ours stays named in the file, but no longer shown, when the mode hides it.
  std::optional<std::string> restore(const PictureValues& values) override {
    const Keys keys = keys_for(qt_);
    const auto file = value_of(values, keys.wallpaper);
    const auto mode = value_of(values, keys.mode);
    if (!file && !mode) return std::nullopt;
    if (options_.log)
      options_.log(std::string(program()) + ": putting back " + (file ? *file : "no picture") +
                   ", mode " + (mode ? *mode : "as it is"));
    return run(pcmanfm_command(qt_, file, mode), options_.timeout_ms);
  }

  std::vector<std::string> files_named(const PictureValues& values) const override {
    const auto file = value_of(values, keys_for(qt_).wallpaper);
    if (!file || file->empty()) return {};
    return {*file};
  }

 private:
  const char* program() const { return qt_ ? "pcmanfm-qt" : "pcmanfm"; }

  std::filesystem::path settings_file() const {
    const std::filesystem::path home = options_.config_home
                                           ? *options_.config_home
                                           : std::filesystem::path(g_get_user_config_dir());
    const auto command_line = desktop_command_line(program());
    const std::string profile = command_line ? pcmanfm_profile(*command_line) : "default";
    if (!qt_) return home / "pcmanfm" / profile / "desktop-items-0.conf";
    // pcmanfm-qt reads the system's profile while the user has no folder of that profile.
    const std::filesystem::path own = home / "pcmanfm-qt" / profile;
    if (!std::filesystem::exists(own)) {
      for (const char* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) {
        const std::filesystem::path system = std::filesystem::path(*dir) / "pcmanfm-qt" / profile;
        if (std::filesystem::exists(system)) return system / "settings.conf";
      }
    }
    return own / "settings.conf";
  }

  bool qt_;
  PictureSetterOptions options_;
};

}  // namespace

std::optional<PictureValues> read_pcmanfm_settings(bool qt, const std::filesystem::path& file,
                                                   std::string& error) {
  const Keys keys = keys_for(qt);
  GKeyFile* parsed = g_key_file_new();
  ErrorSlot failure;
  const bool loaded =
      g_key_file_load_from_file(parsed, file.c_str(), G_KEY_FILE_NONE, failure.out());
  std::optional<PictureValues> values;
  if (!loaded) {
    error = std::string("could not read ") + (qt ? "pcmanfm-qt" : "pcmanfm") +
            "'s desktop settings " + file.string() + ": " + failure.message();
  } else {
    values.emplace();
    for (const char* key : {keys.wallpaper, keys.mode}) {
      // pcmanfm reads its file with GKeyFile's escapes; QSettings writes escapes of its own,
      // so pcmanfm-qt's text is taken as written.
      CharPtr raw(qt ? g_key_file_get_value(parsed, keys.group, key, nullptr)
                     : g_key_file_get_string(parsed, keys.group, key, nullptr));
      std::optional<std::string> value;
      if (raw) {
        std::string text = raw.get();
        // QSettings quotes a value holding a comma or leading and trailing spaces.
        if (qt && text.size() >= 2 && text.front() == '"' && text.back() == '"')
          text = text.substr(1, text.size() - 2);
        value = string_text(text);
      }
      (*values)[key] = std::move(value);
    }
  }
  g_key_file_free(parsed);
  return values;
}

std::unique_ptr<PictureSetter> make_pcmanfm_setter(bool qt, PictureSetterOptions options) {
  return std::make_unique<PcmanfmSetter>(qt, std::move(options));
}

}  // namespace lumeira::platform
