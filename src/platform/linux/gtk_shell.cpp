#include "platform/linux/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <variant>

#include "web/pages.hpp"
#include "log/log.hpp"
#include "platform/linux/layer_shell.hpp"
#include "platform/linux/scheme.hpp"
#include "system/files.hpp"
#include "system/links.hpp"

namespace lumeira::platform {

struct GtkShell::Window {
  GtkShell* shell;
  std::string label;
  GtkWidget* window;
  WebKitWebView* view;
  // A layer-shell pop-up: whether it has lost the keyboard since it was last presented.
  bool focus_lost = false;
};

struct GtkShell::Private {
  WebKitWebContext* context = nullptr;
  std::map<std::string, Window*> windows;
  CommandRequest commands;
  GMainLoop* loop = nullptr;
  int exit_code = 0;
};

namespace {

void refuse(WebKitURISchemeRequest* request, int status, const std::string& text) {
  finish_request(request, web::refusal_response({status, text}));
}

bool read_body(WebKitURISchemeRequest* request, std::string& out) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return true;
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    const gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > web::MAX_BODY_BYTES) break;
  }
  g_object_unref(body);
  return ok;
}

// Navigation stays inside the application's origin. A web link the user follows opens in
// their browser; everything else (data:, file:, scripted jumps) is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const bool followed =
      webkit_navigation_action_is_user_gesture(action) ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const auto verdict = web::navigation_for(url, followed);
  // A new window is never made, even for one of our pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && verdict == web::Navigation::load) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == web::Navigation::open_in_browser) {
    if (const auto link = system::browser_link(url)) system::launch_detached(*link);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Pages set their window's title through their document title.
void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* window = static_cast<GtkShell::Window*>(data);
  const char* title = webkit_web_view_get_title(view);
  if (title != nullptr && title[0] != '\0') gtk_window_set_title(GTK_WINDOW(window->window), title);
}

void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                         gpointer data) {
  auto* window = static_cast<GtkShell::Window*>(data);
  log::line(window->label + " page process ended (" +
            (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") + "), reloading");
  webkit_web_view_reload(view);
}

// A layer surface cannot be moved to a point: it is anchored to the monitor's edges nearest
// to the place worked out for it, at the distances that place keeps from them.
void place_layer_pop_up(GtkWindow* window, std::int32_t x, std::int32_t y, int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int left = x / scale - area.x;
    const int top = y / scale - area.y;
    if (left < 0 || top < 0 || left >= area.width || top >= area.height) continue;
    const int right = area.width - left - width;
    const int bottom = area.height - top - height;
    layer_shell::Corner corner;
    corner.right = right <= left;
    corner.bottom = bottom <= top;
    corner.horizontal_margin = std::max(0, corner.right ? right : left);
    corner.vertical_margin = std::max(0, corner.bottom ? bottom : top);
    layer_shell::set_corner(window, monitor, corner);
    return;
  }
}

}  // namespace

GtkShell::GtkShell(const std::optional<std::filesystem::path>& data_folder)
    : p_(std::make_unique<Private>()) {
  if (data_folder) {
    const auto profile = *data_folder / "webview";
    // Local storage and caches are the user's own, like the rest of the data folder.
    system::make_private_folder(profile);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", profile.c_str(), "base-cache-directory", (profile / "cache").c_str(),
        nullptr);
    p_->context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    p_->context = webkit_web_context_new();
  }
  // Every page comes from memory: no need to keep pages for going back and forth.
  webkit_web_context_set_cache_model(p_->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  p_->commands = [this](WebKitURISchemeRequest* request) { answer_request(request); };
  register_page_scheme(p_->context, &p_->commands);
  p_->loop = g_main_loop_new(nullptr, FALSE);
}

GtkShell::~GtkShell() {
  for (const auto& label : window_labels()) destroy_window(label);
  g_main_loop_unref(p_->loop);
  g_object_unref(p_->context);
}

WebKitWebContext* GtkShell::context() const { return p_->context; }

WebKitWebView* GtkShell::view(const std::string& label) const {
  const auto it = p_->windows.find(label);
  return it == p_->windows.end() ? nullptr : it->second->view;
}

GtkWidget* GtkShell::window(const std::string& label) const {
  const auto it = p_->windows.find(label);
  return it == p_->windows.end() ? nullptr : it->second->window;
}

void GtkShell::answer_request(void* raw) {
  auto* request = static_cast<WebKitURISchemeRequest*>(raw);
  web::BridgeRequest facts;
  facts.url = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  facts.method = method ? method : "";
  // Which of our windows asks, and which page does it show?
  WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
  for (const auto& [label, window] : p_->windows) {
    if (window->view == caller) facts.caller = label;
  }
  const char* page = caller ? webkit_web_view_get_uri(caller) : nullptr;
  facts.page = page ? page : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      web::add_header(facts.headers, name, value);
    }
  }
  std::string body;
  if (read_body(request, body)) facts.body = std::move(body);

  auto read = web::read_call(std::move(facts));
  if (const auto* refusal = std::get_if<web::Refusal>(&read)) {
    return refuse(request, refusal->status, refusal->text);
  }
  auto call = std::get<web::Call>(std::move(read));
  if (!dispatch_) return refuse(request, 404, "no command bridge");
  g_object_ref(request);
  dispatch_(std::move(call), [request](web::Answer answer) {
    finish_request(request, web::answer_response(answer));
    g_object_unref(request);
  });
}

std::optional<std::string> GtkShell::create_window(const web::PageWindow& design) {
  if (p_->windows.count(design.label)) return "a window labelled " + design.label + " exists";
  const auto url = web::url_for(design.page);
  if (!web::path_from_url(url)) return "no such page: " + design.page;

  GtkWidget* window =
      design.offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return "GTK could not make a window";
  gtk_window_set_title(GTK_WINDOW(window), design.title.c_str());
  if (design.shown) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (design.width > 0 && design.height > 0) {
    gtk_window_set_default_size(GTK_WINDOW(window), design.width, design.height);
  }
  GdkGeometry hints{};
  hints.min_width = design.min_width;
  hints.min_height = design.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), design.resizable);
  if (!design.decorated) gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  const bool layer_pop_up = design.pop_up && layer_shell::available(gtk_widget_get_display(window));
  if (layer_pop_up) {
    // Wayland lets no client place or raise its own toplevel: the overlay layer does both.
    layer_shell::make_pop_up(GTK_WINDOW(window));
  } else if (design.pop_up) {
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
  }

  // Views made related to a living one share its web process. Each view has user content of
  // its own: a start script belongs to its window only.
  WebKitWebView* related = p_->windows.empty() ? nullptr : p_->windows.begin()->second->view;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!design.start_script.empty()) {
    WebKitUserScript* script =
        webkit_user_script_new(design.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* view = related
                        ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                  "user-content-manager", content, nullptr))
                        : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", p_->context,
                                                  "user-content-manager", content, nullptr));
  g_object_unref(content);
  GdkRGBA background;
  if (!design.background.empty() && gdk_rgba_parse(&background, design.background.c_str())) {
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  }
  if (!design.resizable && design.width > 0)
    gtk_widget_set_size_request(view, design.width, design.height);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(window), view);

  auto* record = new Window{this, design.label, window, WEBKIT_WEB_VIEW(view)};
  p_->windows[design.label] = record;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), record);
  if (design.page_title) g_signal_connect(view, "notify::title", G_CALLBACK(on_title), record);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_gone), record);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;  // pages open no windows of their own
                   }),
                   nullptr);
  if (layer_pop_up) {
    g_signal_connect(window, "notify::is-active",
                     G_CALLBACK(+[](GtkWindow* self, GParamSpec*, gpointer data) {
                       auto* w = static_cast<Window*>(data);
                       if (gtk_window_is_active(self) || !gtk_widget_get_visible(w->window)) return;
                       w->focus_lost = true;
                       if (w->shell->focus_lost_) w->shell->focus_lost_();
                     }),
                     record);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     w->shell->window_gone(w->label);
                   }),
                   record);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  if (!design.shown) {
    gtk_widget_show(view);  // shown with its window, once that is placed
    return std::nullopt;
  }
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return std::nullopt;
}

void GtkShell::window_gone(const std::string& label) {
  const auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return;
  delete it->second;
  p_->windows.erase(it);
  // The last window closed: the run ends only if the application allows it.
  if (p_->windows.empty() && exit_request_ && exit_request_(std::nullopt)) {
    p_->exit_code = 0;
    g_main_loop_quit(p_->loop);
  }
}

bool GtkShell::present_window(const std::string& label) {
  const auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return false;
  GtkWindow* window = GTK_WINDOW(it->second->window);
  it->second->focus_lost = false;
  gtk_window_deiconify(window);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
  return true;
}

bool GtkShell::place_window(const std::string& label, std::int32_t x, std::int32_t y,
                            double width, double height) {
  const auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return false;
  GtkWindow* window = GTK_WINDOW(it->second->window);
  const int w = static_cast<int>(std::lround(width));
  const int h = static_cast<int>(std::lround(height));
  gtk_widget_set_size_request(GTK_WIDGET(it->second->view), w, h);
  gtk_window_resize(window, w, h);
  if (layer_shell::is_layer_window(window)) {
    place_layer_pop_up(window, x, y, w, h);
    return true;
  }
  // GDK places in its own pixels: the physical ones divided by the window's scale.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  gtk_window_move(window, x / scale, y / scale);
  return true;
}

bool GtkShell::hide_window(const std::string& label) {
  const auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return false;
  gtk_widget_hide(it->second->window);
  return true;
}

bool GtkShell::window_visible(const std::string& label) const {
  const auto it = p_->windows.find(label);
  return it != p_->windows.end() && gtk_widget_get_visible(it->second->window);
}

bool GtkShell::window_active(const std::string& label) const {
  const auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return false;
  GtkWidget* window = it->second->window;
  // Wayland tells no client which other window has the keyboard, and a seat may have no
  // keyboard at all: a pop-up counts as active until it loses the keyboard it was given.
  if (layer_shell::is_layer_window(GTK_WINDOW(window))) return !it->second->focus_lost;
#ifdef GDK_WINDOWING_X11
  // The window manager's own record, where it keeps one. GTK hears of a lost focus through
  // its own connection to the X server, which can come after the desktop watch, on another
  // connection, has told of the new active window; asked then, GTK would still say active.
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen) &&
      gdk_x11_screen_supports_net_wm_hint(screen,
                                          gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
    // Deprecated for want of an equivalent elsewhere; on X11 it reads _NET_ACTIVE_WINDOW.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkWindow* active = gdk_screen_get_active_window(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const bool ours = active != nullptr && active == gtk_widget_get_window(window);
    if (active != nullptr) g_object_unref(active);
    return ours;
  }
#endif
  return gtk_window_is_active(GTK_WINDOW(window));
}

bool GtkShell::destroy_window(const std::string& label) {
  const auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return false;
  gtk_widget_destroy(it->second->window);  // "destroy" removes the record
  return true;
}

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : p_->windows) labels.push_back(label);
  return labels;
}

void GtkShell::emit(std::string_view event, const std::string& payload,
                    const std::optional<std::string>& label) {
  // The payload is JSON written by this program, so it is a valid script expression.
  std::string script = web::event_script(event, payload);
  run_on_ui([this, script = std::move(script), label] {
    for (const auto& [l, window] : p_->windows) {
      if (label && *label != l) continue;
      const char* page = webkit_web_view_get_uri(window->view);
      if (page == nullptr || !web::is_own_page(page)) continue;
      webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  });
}

void GtkShell::run_on_ui(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkShell::run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkShell::exit(int code) {
  if (exit_request_ && !exit_request_(code)) return;
  p_->exit_code = code;
  g_main_loop_quit(p_->loop);
}

int GtkShell::run() {
  g_main_loop_run(p_->loop);
  return p_->exit_code;
}

}  // namespace lumeira::platform
