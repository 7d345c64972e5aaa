// The flyout beside the tray icon, and the icon's clicks and menu: placed against the
// panel's edge, closed again when the user turns to something else.
//
// Its page is made once and kept, hidden, between openings: a fresh page takes about 300 ms
// from the click to its first picture here (the live sky strip, the fonts), too long for a
// panel that should open at once. Each showing tells the page, which closes its menu and
// preview and draws afresh.

#include <algorithm>
#include <string>

#include "app/app.hpp"
#include "log/log.hpp"
#include "tray/flyout.hpp"

namespace lumeira::app {
namespace {

constexpr const char* FLYOUT = "flyout";

std::int64_t ms(std::chrono::milliseconds span) { return span.count(); }

// Sizes and places the flyout for the height it has now.
void place(App& app) {
  const auto screens = app.hooks.flyout_screens ? app.hooks.flyout_screens()
                                                : std::vector<tray::FlyoutScreen>{};
  const auto spot = tray::place_flyout(app.tray.flyout_height(),
                                       tray::anchor_of(app.tray.icon_rect()), screens);
  if (!spot) return;
  app.shell.place_window(FLYOUT, spot->x, spot->y, tray::FLYOUT_WIDTH, spot->logical_height);
}

}  // namespace

web::PageWindow flyout_window() {
  web::PageWindow window{FLYOUT, "desktop/flyout.html", "Lumeira",
                         static_cast<int>(tray::FLYOUT_WIDTH),
                         static_cast<int>(tray::FLYOUT_DEFAULT_HEIGHT)};
  window.resizable = false;
  window.background = "#101626";
  window.shown = false;
  window.page_title = false;
  window.decorated = false;
  window.pop_up = true;
  return window;
}

bool preload_flyout(App& app) {
  const auto labels = app.shell.window_labels();
  if (std::find(labels.begin(), labels.end(), FLYOUT) != labels.end()) return true;
  if (const auto error = app.shell.create_window(flyout_window())) {
    log::line("flyout window not made: " + *error);
    return false;
  }
  return true;
}

void preload_flyout_after_sky(App& app) {
  if (!app.state) {
    preload_flyout(app);
    return;
  }
  app.state->flyout_preload_pending.store(true);
  app.shell.run_on_ui_after(FLYOUT_PRELOAD_LATEST, [&app] { sky_drawn(app); });
}

void sky_drawn(App& app) {
  if (app.state && app.state->flyout_preload_pending.exchange(false)) preload_flyout(app);
}

void show_flyout(App& app) {
  if (!preload_flyout(app)) return;
  if (!app.tray.icon_rect()) {
    if (const auto icon = app.tray.icon()) {
      if (const auto rect = icon->rectangle()) app.tray.set_icon_rect(rect);
    }
  }
  app.tray.set_last_shown(app.now_ms());
  place(app);
  app.shell.present_window(FLYOUT);
  app.shell.emit(FLYOUT_SHOWN_EVENT, "null");
  // The focus check once the window manager has had its say.
  app.shell.run_on_ui_after(tray::FOCUS_CHECK_DELAY, [&app] { flyout_focus_check(app); });
  // Counted quietly: no page needs to hear of it.
  if (app.store) {
    const auto opens = app.store->get().menuOpens;
    if (opens < UINT32_MAX) app.store->update(Json{{"menuOpens", opens + 1}});
  }
}

void hide_flyout(App& app) { app.shell.hide_window(FLYOUT); }

void flyout_focus_check(App& app) {
  if (!app.shell.window_visible(FLYOUT) || app.shell.window_active(FLYOUT)) return;
  const auto shown = app.tray.last_shown();
  if (shown && app.now_ms() - *shown < ms(tray::SHOWN_GRACE)) return;
  // A click on a panel, the tray or a dock is the tray icon's own to handle.
  if (app.desktop != nullptr && app.desktop->foreground().kind == pause::WindowKind::dock) return;
  app.tray.set_last_hidden(app.now_ms());
  hide_flyout(app);
}

void on_icon_activate(App& app, std::optional<tray::IconRect> rect) {
  if (rect) app.tray.set_icon_rect(rect);
  if (app.shell.window_visible(FLYOUT)) {
    hide_flyout(app);
    return;
  }
  // The click that took the focus from the flyout and closed it: not a new opening.
  const auto hidden = app.tray.last_hidden();
  if (hidden && app.now_ms() - *hidden < ms(tray::CLICK_GUARD)) return;
  if (app.hooks.show_flyout) app.hooks.show_flyout();
}

void on_menu_item(App& app, const std::string& id) {
  if (id == "open") {
    if (app.hooks.show_flyout) app.hooks.show_flyout();
  } else if (id == "mute") {
    const auto settings = app.store->get();
    const std::int64_t now = app.now_ms();
    if (settings.muteUntilMs && now < *settings.muteUntilMs) {
      apply_settings(app, Json{{"muteUntilMs", nullptr}});
    } else {
      stop_adhan(app);
      const std::int64_t sent = app.state->alerts.mute_end_ms();
      apply_settings(app, Json{{"muteUntilMs", sent > now ? sent : now + 86'400'000}});
    }
  } else if (id == "stop") {
    stop_adhan(app);
  } else if (id == "settings") {
    open_window(app, "settings");
  } else if (id == "feedback") {
    open_window(app, "feedback");
  } else if (id == "quit") {
    quit(app);
  }
}

void register_flyout_commands(App& app) {
  CommandTable& t = app.commands;
  t.add("flyout_fit", Mode::ui, [&app](const Call& c) {
    app.tray.set_flyout_height(tray::fit_height(arg_number(c, "height")));
    if (app.shell.window_visible(FLYOUT)) {
      place(app);
      const auto shown = app.tray.last_shown();
      if (shown && app.now_ms() - *shown < ms(tray::REFOCUS_WINDOW)) app.shell.present_window(FLYOUT);
    }
    return Json(nullptr);
  });
  t.add("flyout_hide", Mode::ui, [&app](const Call&) {
    hide_flyout(app);
    return Json(nullptr);
  });
}

}  // namespace lumeira::app
