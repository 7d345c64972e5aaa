#include "platform/linux/sky_desktop.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/linux/desktop_window.hpp"
#include "platform/linux/layer_shell.hpp"
#include "platform/linux/monitors.hpp"

namespace lumeira::platform {

namespace {

constexpr char LABEL_KEY[] = "lumeira-sky-label";
// Set on sky windows drawn off screen for the desktop's picture.
constexpr char PICTURE_KEY[] = "lumeira-sky-picture";

bool is_picture(GtkWindow* window) {
  return g_object_get_data(G_OBJECT(window), PICTURE_KEY) != nullptr;
}

// The window's own background, seen before the webview's first paint.
void paint_night(GtkWindow* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #101626; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

SkyDesktop::SkyDesktop(GdkDisplay* display, SkyWindowMaker make, SkyDesktopSeams seams)
    : display_(display),
      make_(std::move(make)),
      seams_(std::move(seams)),
      picture_([this] {
        auto picture = seams_.picture;
        picture.snapshot = [this](const std::string& label,
                                  std::function<void(cairo_surface_t*)> done) {
          snapshot(label, std::move(done));
        };
        return picture;
      }()) {}

SkyDesktop::~SkyDesktop() {
  for (const auto& [label, window] : windows_) {
    g_signal_handlers_disconnect_by_data(window, this);
  }
}

wallpaper::WayChoice SkyDesktop::choose() const {
  wallpaper::SessionFacts facts;
  facts.x11 = display_ != nullptr && GDK_IS_X11_DISPLAY(display_);
  facts.layer_shell = display_ != nullptr && !facts.x11 && layer_shell::available(display_);
  if (seams_.current_desktop) facts.current_desktop = seams_.current_desktop();
  if (facts.x11 && seams_.desktop_program) facts.desktop_program = seams_.desktop_program();
  return wallpaper::choose_way(facts);
}

std::optional<wallpaper::LayerInfo> SkyDesktop::find_layer() {
  const auto choice = choose();
  if (!way_ || *way_ != choice) {
    if (seams_.log) seams_.log(choice.log);
  }
  // Leaving the desktop's picture (its program ended): the user's own settings go back.
  if (way_ && way_->way == wallpaper::Way::picture && choice.way != wallpaper::Way::picture) {
    picture_.restore();
  }
  way_ = choice;
  picture_.set_desktop(choice.way == wallpaper::Way::picture ? choice.desktop
                                                             : wallpaper::PictureDesktop::none);
  switch (choice.way) {
    case wallpaper::Way::picture:
      return wallpaper::LayerInfo{"picture", false};
    case wallpaper::Way::live_layer:
      return find_desktop_layer(display_);
    case wallpaper::Way::none:
      break;
  }
  return std::nullopt;
}

bool SkyDesktop::layer_changed() { return way_ && choose() != *way_; }

void SkyDesktop::snapshot(const std::string& label, std::function<void(cairo_surface_t*)> done) {
  GtkWindow* found = window(label);
  GtkWidget* child = found ? gtk_bin_get_child(GTK_BIN(found)) : nullptr;
  if (!child || !WEBKIT_IS_WEB_VIEW(child)) {
    done(nullptr);
    return;
  }
  auto* holder = new std::function<void(cairo_surface_t*)>(std::move(done));
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(child), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
      nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(cairo_surface_t*)>> then(
            static_cast<std::function<void(cairo_surface_t*)>*>(data));
        cairo_surface_t* picture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        (*then)(picture);
      },
      holder);
}

std::vector<wallpaper::ScreenInfo> SkyDesktop::screens() { return read_screens(display_); }

std::optional<wallpaper::Point> SkyDesktop::primary_position() {
  return platform::primary_position(display_);
}

std::optional<std::string> SkyDesktop::create(const std::string& label,
                                              const std::string& start_script) {
  if (windows_.contains(label)) return "a window labelled " + label + " already exists";
  std::string error;
  const bool offscreen = way_ && way_->way == wallpaper::Way::picture;
  GtkWindow* window = make_({label, SKY_PAGE, SKY_TITLE, start_script, offscreen}, error);
  if (!window) return error.empty() ? std::string("the window could not be made") : error;
  gtk_window_set_title(window, SKY_TITLE);
  paint_night(window);
  if (offscreen) {
    g_object_set_data(G_OBJECT(window), PICTURE_KEY, GINT_TO_POINTER(1));
  } else {
    prepare_desktop_window(window);
  }
  g_object_set_data_full(G_OBJECT(window), LABEL_KEY, g_strdup(label.c_str()), g_free);
  g_signal_connect(window, "destroy", G_CALLBACK(&SkyDesktop::on_destroyed), this);
  windows_[label] = window;
  return std::nullopt;
}

std::optional<std::string> SkyDesktop::attach(const std::string& label, std::size_t index,
                                              const wallpaper::ScreenInfo& screen,
                                              const wallpaper::LayerInfo& /*layer*/) {
  GtkWindow* found = window(label);
  if (!found) return std::string("the window is gone");
  if (!is_picture(found)) return attach_desktop_window(found, index, screen);
  // Drawn off screen at the monitor's size in application pixels; the picture is taken at
  // the monitor's own.
  GdkMonitor* monitor = monitor_at(display_, index, screen);
  if (!monitor) return std::string("the monitor is gone");
  const int scale = std::max(1, static_cast<int>(screen.scale));
  const int width = std::max(1, static_cast<int>(screen.width) / scale);
  const int height = std::max(1, static_cast<int>(screen.height) / scale);
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(found))) {
    gtk_widget_set_size_request(child, width, height);
  }
  gtk_window_resize(found, width, height);
  gtk_widget_show_all(GTK_WIDGET(found));
  const char* model = gdk_monitor_get_model(monitor);
  picture_.add(label, index, screen, model ? model : "");
  return std::nullopt;
}

void SkyDesktop::destroy(const std::string& label) {
  picture_.remove(label);
  // The destroy handler takes the window out of the list.
  if (GtkWindow* found = window(label)) gtk_widget_destroy(GTK_WIDGET(found));
}

void SkyDesktop::hide(const std::string& label) {
  GtkWindow* found = window(label);
  if (!found) return;
  if (is_picture(found)) {
    picture_.set_shown(label, false);
  } else {
    hide_desktop_window(found);
  }
}

void SkyDesktop::show(const std::string& label) {
  GtkWindow* found = window(label);
  if (!found) return;
  if (is_picture(found)) {
    picture_.set_shown(label, true);
  } else {
    show_desktop_window(found);
  }
}

wallpaper::SkyState SkyDesktop::state(const std::string& label) {
  GtkWindow* found = window(label);
  if (!found) return wallpaper::SkyState::gone;
  if (is_picture(found)) {
    // Nobody else can take an off-screen window away.
    return picture_.shown(label) ? wallpaper::SkyState::shown
                                 : wallpaper::SkyState::hidden_by_us;
  }
  return desktop_window_state(found);
}

GtkWindow* SkyDesktop::window(const std::string& label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

void SkyDesktop::on_destroyed(GtkWindow* window, SkyDesktop* self) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), LABEL_KEY));
  if (label) {
    self->picture_.remove(label);
    self->windows_.erase(label);
  }
}

}  // namespace lumeira::platform
