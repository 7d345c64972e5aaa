#include "platform/linux/sky_desktop.hpp"

#include <gtk/gtk.h>

#include "platform/linux/desktop_window.hpp"
#include "platform/linux/monitors.hpp"

namespace lumeira::platform {

namespace {

constexpr char LABEL_KEY[] = "lumeira-sky-label";

// The window's own background, seen before the webview's first paint.
void paint_night(GtkWindow* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #101626; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

SkyDesktop::SkyDesktop(GdkDisplay* display, SkyWindowMaker make)
    : display_(display), make_(std::move(make)) {}

SkyDesktop::~SkyDesktop() {
  for (const auto& [label, window] : windows_) {
    g_signal_handlers_disconnect_by_data(window, this);
  }
}

std::optional<wallpaper::LayerInfo> SkyDesktop::find_layer() {
  return find_desktop_layer(display_);
}

std::vector<wallpaper::ScreenInfo> SkyDesktop::screens() { return read_screens(display_); }

std::optional<wallpaper::Point> SkyDesktop::primary_position() {
  return platform::primary_position(display_);
}

std::optional<std::string> SkyDesktop::create(const std::string& label,
                                              const std::string& start_script) {
  if (windows_.contains(label)) return "a window labelled " + label + " already exists";
  std::string error;
  GtkWindow* window = make_({label, SKY_PAGE, SKY_TITLE, start_script}, error);
  if (!window) return error.empty() ? std::string("the window could not be made") : error;
  gtk_window_set_title(window, SKY_TITLE);
  paint_night(window);
  prepare_desktop_window(window);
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
  return attach_desktop_window(found, index, screen);
}

void SkyDesktop::destroy(const std::string& label) {
  // The destroy handler takes the window out of the list.
  if (GtkWindow* found = window(label)) gtk_widget_destroy(GTK_WIDGET(found));
}

void SkyDesktop::hide(const std::string& label) {
  if (GtkWindow* found = window(label)) hide_desktop_window(found);
}

void SkyDesktop::show(const std::string& label) {
  if (GtkWindow* found = window(label)) show_desktop_window(found);
}

wallpaper::SkyState SkyDesktop::state(const std::string& label) {
  GtkWindow* found = window(label);
  return found ? desktop_window_state(found) : wallpaper::SkyState::gone;
}

GtkWindow* SkyDesktop::window(const std::string& label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

void SkyDesktop::on_destroyed(GtkWindow* window, SkyDesktop* self) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), LABEL_KEY));
  if (label) self->windows_.erase(label);
}

}  // namespace lumeira::platform
