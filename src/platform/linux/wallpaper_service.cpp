#include "platform/linux/wallpaper_service.hpp"

#include <gtk/gtk.h>

#include "platform/linux/gtk_shell.hpp"

namespace lumeira::platform {

namespace {

wallpaper::LayerSeams layer_seams(WallpaperServiceSeams& seams) {
  wallpaper::LayerSeams layer;
  layer.run_on_ui = std::move(seams.run_on_ui);
  layer.log = std::move(seams.log);
  layer.watch_period = seams.watch_period;
  layer.forget_told = std::move(seams.forget_told);
  layer.evaluate_pause = std::move(seams.evaluate_pause);
  return layer;
}

}  // namespace

SkyWindowMaker shell_sky_windows(GtkShell& shell) {
  return [&shell](const SkyWindowDesign& design, std::string& error) -> GtkWindow* {
    web::PageWindow window{design.label, design.page, design.title};
    window.start_script = design.start_script;
    window.background = SKY_BACKGROUND_CSS;
    window.shown = false;
    window.page_title = false;
    window.offscreen = design.offscreen;
    if (const auto failed = shell.create_window(window)) {
      error = *failed;
      return nullptr;
    }
    GtkWidget* made = shell.window(design.label);
    return made ? GTK_WINDOW(made) : nullptr;
  };
}

WallpaperService::WallpaperService(GdkDisplay* display, WallpaperServiceSeams seams)
    : desktop_(display, std::move(seams.make_window), std::move(seams.desktop)),
      layer_(desktop_, layer_seams(seams)),
      monitors_(display, seams.screens_changed ? std::move(seams.screens_changed) : [this] {
        layer_.request_placement(wallpaper::SCREENS_CHANGED_DELAY);
      }) {}

}  // namespace lumeira::platform
