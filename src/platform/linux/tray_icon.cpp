#include "platform/linux/tray_icon.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/x_errors.hpp"

namespace lumeira::platform {
namespace {

// The StatusNotifierItem protocol as KDE and the freedesktop draft describe it.
constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* ITEM_ID = "com.lumeira.app";
constexpr const char* TITLE = "Lumeira";

constexpr const char* ITEM_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// The sizes panels ask for; tools/make-icons.sh renders each.
constexpr int PICTURE_SIZES[] = {16, 22, 24, 32, 48};

// An XEmbed tray embeds an icon within about a second of either starting; past this, there
// is none.
constexpr std::chrono::milliseconds NO_HOST_AFTER{3000};
constexpr int REGISTER_TIMEOUT_MS = 5000;
// The portal is asked while the application starts: it must not hold the start up.
constexpr int PORTAL_TIMEOUT_MS = 300;

constexpr const char* NO_HOST_LINE =
    "tray icon not shown: no StatusNotifierWatcher on the session bus and no system tray "
    "(XEmbed) on the display";

struct DestroyWidget {
  void operator()(GtkWidget* widget) const {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
};
using WidgetPtr = std::unique_ptr<GtkWidget, DestroyWidget>;

class Icon;
using Weak = std::weak_ptr<Icon>;

// What a callback carries: the icon it is for, which may be gone by then.
gpointer hold(const std::shared_ptr<Icon>& icon) { return new Weak(icon); }
void release(gpointer data) { delete static_cast<Weak*>(data); }
void release_closure(gpointer data, GClosure*) { release(data); }
std::shared_ptr<Icon> held(gpointer data) { return static_cast<Weak*>(data)->lock(); }

// A menu item's choice, handed on from an idle callback once the menu is done with the click:
// the application may rebuild the menu or let go of the icon in its handler.
struct Chosen {
  Weak icon;
  std::string id;
};

// dbusmenu reads "_" as the mark of an access key, and "__" as a plain underscore.
std::string dbusmenu_label(const std::string& label) {
  std::string out;
  for (const char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// StatusNotifierItem pixmaps: ARGB32 in network byte order, that is A, R, G, B per pixel.
GVariant* argb_pixmap(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<guint8> argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += channels) {
      argb.push_back(alpha ? p[3] : 255);
      argb.push_back(p[0]);
      argb.push_back(p[1]);
      argb.push_back(p[2]);
    }
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", width, height, bytes);
}

class Icon final : public tray::TrayIcon, public std::enable_shared_from_this<Icon> {
 public:
  Icon(tray::IconHandlers handlers, TrayIconOptions options)
      : handlers_(std::move(handlers)), options_(std::move(options)) {}
  ~Icon() override;
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;

  void start();

  void set_tooltip(const std::string& text) override;
  void set_menu(const std::vector<tray::MenuItem>& items) override;
  std::optional<tray::IconRect> rectangle() override;

  // From the bus.
  void name_settled(const char* name);
  void watcher_appeared();
  void watcher_vanished();
  void registered(std::uint64_t generation, GAsyncResult* result);
  void method_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* property(std::string_view name);
  // From the XEmbed icon.
  void status_activated();
  void status_popup(guint button, guint32 time);
  gboolean status_size(int size);
  void embedded_changed();
  void no_host_timeout();
  // From either menu, on an idle callback.
  void choose(const std::string& id);

 private:
  enum class Mode { undecided, notifier_item, xembed };

  void say(std::string_view line) const {
    if (options_.log) options_.log(line);
  }
  void load_pictures();
  void connect_bus();
  void try_register();
  // Asks our own name whether the menu is served yet; registers once it is.
  void check_menu_served();
  void show_xembed();
  void hide_xembed();
  void arm_no_host_timer();
  void disarm_no_host_timer();
  GdkPixbuf* picture_for(int size);
  void rebuild_dbusmenu();
  WidgetPtr build_gtk_menu();
  GVariant* tooltip_variant() const;

  tray::IconHandlers handlers_;
  TrayIconOptions options_;
  std::string tooltip_ = TITLE;
  std::vector<tray::MenuItem> items_;
  std::vector<std::pair<int, ObjectPtr<GdkPixbuf>>> pictures_;  // by size, smallest first
  VariantPtr pixmaps_;                                          // pictures_ as a(iiay)

  Mode mode_ = Mode::undecided;
  ObjectPtr<GDBusConnection> connection_;
  ObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  guint item_registration_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
  std::string bus_name_;  // the name the item is registered under, once settled
  bool watcher_ = false;
  bool registering_ = false;
  bool registered_ = false;
  // libdbusmenu puts the menu on the bus a moment after it is made, on its own schedule; a
  // panel asks for the menu as soon as the item registers, so registering waits for it.
  bool menu_served_ = false;
  int menu_checks_ = 0;
  std::uint64_t generation_ = 0;  // one per watcher seen, so that stale replies are ignored
  std::optional<tray::IconRect> last_click_;
  ObjectPtr<DbusmenuServer> menu_server_;

  ObjectPtr<GtkStatusIcon> status_icon_;
  WidgetPtr popup_;
  guint no_host_timer_ = 0;
  bool no_host_said_ = false;
};

// GTK 3 deprecates GtkStatusIcon, and with it the menu placement made for it, yet it is what
// XEmbed trays show.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

Icon::~Icon() {
  g_cancellable_cancel(cancellable_.get());
  disarm_no_host_timer();
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  if (own_id_ != 0) g_bus_unown_name(own_id_);
  if (item_registration_ != 0) {
    g_dbus_connection_unregister_object(connection_.get(), item_registration_);
  }
  menu_server_.reset();
  popup_.reset();
  if (status_icon_) gtk_status_icon_set_visible(status_icon_.get(), FALSE);
  status_icon_.reset();
}

void Icon::start() {
  load_pictures();
  connect_bus();
  if (!connection_) show_xembed();
}

void Icon::load_pictures() {
  const std::string variant = options_.dark_panel ? "light" : "dark";
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  for (const int size : PICTURE_SIZES) {
    const auto file =
        options_.icon_folder / ("tray-" + variant + "-" + std::to_string(size) + ".png");
    ErrorSlot error;
    ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(file.c_str(), error.out()));
    if (!pixbuf) {
      say("tray icon: no picture " + file.string() + ": " + error.message());
      continue;
    }
    g_variant_builder_add_value(&pixmaps, argb_pixmap(pixbuf.get()));
    pictures_.emplace_back(size, std::move(pixbuf));
  }
  pixmaps_.reset(g_variant_ref_sink(g_variant_builder_end(&pixmaps)));
}

void Icon::connect_bus() {
  // libdbusmenu serves the menu on GIO's shared session connection, which is made from
  // DBUS_SESSION_BUS_ADDRESS; the item goes on the same connection.
  if (options_.session_bus_address) {
    g_setenv("DBUS_SESSION_BUS_ADDRESS", options_.session_bus_address->c_str(), TRUE);
  }
  ErrorSlot error;
  connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!connection_ || g_dbus_connection_is_closed(connection_.get())) {
    say(std::string("tray icon: no session bus (") +
        (error ? error.message() : "the connection is closed") +
        "); only a system tray (XEmbed) can show the icon");
    connection_.reset();
    return;
  }
  // A session bus that goes away must not end the application (GIO's default for its shared
  // connection); the icon falls back to XEmbed then.
  g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        if (const auto icon = held(data)) {
          icon->method_call(method, parameters, invocation);
        } else {
          g_dbus_method_invocation_return_dbus_error(
              invocation, "org.freedesktop.DBus.Error.UnknownObject", "the icon is gone");
        }
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
         GError** failure, gpointer data) -> GVariant* {
        if (const auto icon = held(data)) return icon->property(name);
        g_set_error_literal(failure, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "the icon is gone");
        return nullptr;
      },
      nullptr,
      {}};
  item_registration_ =
      g_dbus_connection_register_object(connection_.get(), ITEM_PATH, node->interfaces[0], &vtable,
                                        hold(shared_from_this()), release, error.out());
  g_dbus_node_info_unref(node);
  if (item_registration_ == 0) {
    say(std::string("tray icon: could not serve the item: ") + error.message());
    connection_.reset();
    return;
  }

  menu_server_.reset(dbusmenu_server_new(MENU_PATH));
  rebuild_dbusmenu();

  const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  own_id_ = g_bus_own_name_on_connection(
      connection_.get(), name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar* owned, gpointer data) {
        if (const auto icon = held(data)) icon->name_settled(owned);
      },
      [](GDBusConnection* connection, const gchar*, gpointer data) {
        // Another holds the name (or the bus is gone): the unique name serves as well.
        const auto icon = held(data);
        if (icon && connection != nullptr && !g_dbus_connection_is_closed(connection)) {
          icon->name_settled(g_dbus_connection_get_unique_name(connection));
        }
      },
      hold(shared_from_this()), release);
  watch_id_ = g_bus_watch_name_on_connection(
      connection_.get(), WATCHER, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        if (const auto icon = held(data)) icon->watcher_appeared();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        if (const auto icon = held(data)) icon->watcher_vanished();
      },
      hold(shared_from_this()), release);
}

void Icon::name_settled(const char* name) {
  if (!bus_name_.empty()) return;
  bus_name_ = name;
  check_menu_served();
}

void Icon::check_menu_served() {
  constexpr int MAX_CHECKS = 100;  // 20 ms apart: two seconds, then the item registers anyway
  g_dbus_connection_call(
      connection_.get(), bus_name_.c_str(), MENU_PATH, "org.freedesktop.DBus.Introspectable",
      "Introspect", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        const auto icon = weak->lock();
        if (!icon) return;
        const gchar* xml = nullptr;
        if (reply) g_variant_get(reply.get(), "(&s)", &xml);
        if ((xml != nullptr && std::strstr(xml, "com.canonical.dbusmenu") != nullptr) ||
            ++icon->menu_checks_ >= MAX_CHECKS) {
          icon->menu_served_ = true;
          icon->try_register();
          return;
        }
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 20,
            [](gpointer again) -> gboolean {
              if (const auto later = static_cast<Weak*>(again)->lock()) later->check_menu_served();
              return G_SOURCE_REMOVE;
            },
            new Weak(icon), [](gpointer again) { delete static_cast<Weak*>(again); });
      },
      new Weak(weak_from_this()));
}

void Icon::watcher_appeared() {
  watcher_ = true;
  mode_ = Mode::notifier_item;
  ++generation_;
  registering_ = false;
  registered_ = false;
  hide_xembed();
  try_register();
}

void Icon::watcher_vanished() {
  const bool was_shown = registered_;
  watcher_ = false;
  ++generation_;
  registering_ = false;
  registered_ = false;
  if (was_shown) {
    say("tray icon: the StatusNotifierWatcher went away; trying a system tray (XEmbed) until it "
        "comes back");
  } else if (mode_ == Mode::undecided) {
    say("tray icon: no StatusNotifierWatcher on the session bus; trying a system tray (XEmbed)");
  }
  show_xembed();
}

struct Registering {
  Weak icon;
  std::uint64_t generation;
};

void Icon::try_register() {
  if (!watcher_ || bus_name_.empty() || !menu_served_ || registering_ || registered_) return;
  registering_ = true;
  g_dbus_connection_call(
      connection_.get(), WATCHER, WATCHER_PATH, WATCHER, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, REGISTER_TIMEOUT_MS,
      cancellable_.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Registering> job(static_cast<Registering*>(data));
        if (const auto icon = job->icon.lock()) icon->registered(job->generation, result);
      },
      new Registering{weak_from_this(), generation_});
}

void Icon::registered(std::uint64_t generation, GAsyncResult* result) {
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(connection_.get(), result, error.out()));
  if (generation != generation_) return;  // a watcher since gone
  registering_ = false;
  if (!reply) {
    say(std::string("tray icon: the StatusNotifierWatcher did not take the icon (") +
        error.message() + "); trying a system tray (XEmbed)");
    mode_ = Mode::xembed;
    show_xembed();
    return;
  }
  registered_ = true;
  no_host_said_ = false;
  say("tray icon: registered with the StatusNotifierWatcher as " + bus_name_);
}

void Icon::method_call(const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation) {
  const std::string_view name = method;
  // Any caller may: the hosts that show the item are other programs.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name != "Activate") return;  // the menu comes from the dbusmenu; scrolls mean nothing
  gint32 x = 0;
  gint32 y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  last_click_ = tray::IconRect{x, y, 0, 0};
  if (handlers_.activate) handlers_.activate(last_click_);
}

GVariant* Icon::tooltip_variant() const {
  return g_variant_new("(s@a(iiay)ss)", "",
                       g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), tooltip_.c_str(),
                       "");
}

GVariant* Icon::property(std::string_view name) {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(ITEM_ID);
  if (name == "Title") return g_variant_new_string(TITLE);
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return g_variant_ref(pixmaps_.get());
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  }
  if (name == "ToolTip") return tooltip_variant();
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(MENU_PATH);
  // IconName and the rest: no themed names, so that hosts draw IconPixmap.
  return g_variant_new_string("");
}

void Icon::set_tooltip(const std::string& text) {
  CharPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
  tooltip_ = valid.get();
  if (status_icon_) gtk_status_icon_set_tooltip_text(status_icon_.get(), tooltip_.c_str());
  if (connection_ && item_registration_ != 0) {
    g_dbus_connection_emit_signal(connection_.get(), nullptr, ITEM_PATH, ITEM_INTERFACE,
                                  "NewToolTip", nullptr, nullptr);
  }
}

void Icon::set_menu(const std::vector<tray::MenuItem>& items) {
  items_ = items;
  rebuild_dbusmenu();
  // The XEmbed menu is built when it pops up.
}

void Icon::choose(const std::string& id) {
  if (handlers_.menu_item) handlers_.menu_item(id);
}

void choose_later(Weak icon, std::string id) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto& chosen = *static_cast<Chosen*>(data);
        if (const auto held_icon = chosen.icon.lock()) held_icon->choose(chosen.id);
        return G_SOURCE_REMOVE;
      },
      new Chosen{std::move(icon), std::move(id)},
      [](gpointer data) { delete static_cast<Chosen*>(data); });
}

void Icon::rebuild_dbusmenu() {
  if (!menu_server_) return;
  ObjectPtr<DbusmenuMenuitem> root(dbusmenu_menuitem_new());
  for (const auto& item : items_) {
    ObjectPtr<DbusmenuMenuitem> child(dbusmenu_menuitem_new());
    auto* entry = child.get();
    if (item.kind == tray::MenuItem::Kind::separator) {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE,
                                     DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL,
                                     dbusmenu_label(item.label).c_str());
      if (item.kind == tray::MenuItem::Kind::check) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                       DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           item.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                        : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
      }
      // Emitted on the host's "clicked" event.
      g_signal_connect_data(
          entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
          G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer data) {
            const auto& chosen = *static_cast<Chosen*>(data);
            choose_later(chosen.icon, chosen.id);
          }),
          new Chosen{weak_from_this(), item.id},
          [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); }, GConnectFlags{});
    }
    dbusmenu_menuitem_child_append(root.get(), entry);
  }
  dbusmenu_server_set_root(menu_server_.get(), root.get());
}

WidgetPtr Icon::build_gtk_menu() {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items_) {
    GtkWidget* entry = nullptr;
    switch (item.kind) {
      case tray::MenuItem::Kind::separator:
        entry = gtk_separator_menu_item_new();
        break;
      case tray::MenuItem::Kind::check:
        entry = gtk_check_menu_item_new_with_label(item.label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
        break;
      case tray::MenuItem::Kind::item:
        entry = gtk_menu_item_new_with_label(item.label.c_str());
        break;
    }
    if (item.kind != tray::MenuItem::Kind::separator) {
      g_signal_connect_data(
          entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            const auto& chosen = *static_cast<Chosen*>(data);
            choose_later(chosen.icon, chosen.id);
          }),
          new Chosen{weak_from_this(), item.id},
          [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); }, GConnectFlags{});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  return WidgetPtr(GTK_WIDGET(g_object_ref_sink(menu)));
}

std::optional<tray::IconRect> Icon::rectangle() {
  if (mode_ != Mode::xembed) return last_click_;
  if (!status_icon_ || !gtk_status_icon_is_embedded(status_icon_.get())) return std::nullopt;
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  // The tray can take its socket away at any moment (a panel restarting, re-embedding): the
  // position asked of a window just gone is an X error, which would end the program.
  GdkDisplay* own = gdk_display_get_default();
  gdk_x11_display_error_trap_push(own);
  const bool known = gtk_status_icon_get_geometry(status_icon_.get(), &screen, &area, nullptr);
  if (gdk_x11_display_error_trap_pop(own) != 0 || !known) return std::nullopt;
  // GTK gives application pixels; the application wants the screen's.
  int scale = 1;
  GdkDisplay* display =
      screen != nullptr ? gdk_screen_get_display(screen) : gdk_display_get_default();
  if (GdkMonitor* monitor = display != nullptr
                                ? gdk_display_get_monitor_at_point(display, area.x + area.width / 2,
                                                                   area.y + area.height / 2)
                                : nullptr) {
    scale = gdk_monitor_get_scale_factor(monitor);
  }
  return tray::IconRect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

void Icon::show_xembed() {
  mode_ = Mode::xembed;
  // XEmbed trays exist on X11 only: elsewhere GtkStatusIcon shows nothing and complains.
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    arm_no_host_timer();
    return;
  }
  if (!status_icon_) {
    // The tray takes its socket away whenever it re-embeds the icon.
    pass_over_vanished_windows();
    status_icon_.reset(gtk_status_icon_new());
    auto* icon = status_icon_.get();
    gtk_status_icon_set_title(icon, TITLE);
    gtk_status_icon_set_tooltip_text(icon, tooltip_.c_str());
    // The largest picture until the tray says its size; GTK scales it down meanwhile.
    if (!pictures_.empty()) gtk_status_icon_set_from_pixbuf(icon, pictures_.back().second.get());
    g_signal_connect_data(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                            if (const auto self = held(data)) self->status_activated();
                          }),
                          hold(shared_from_this()), release_closure, GConnectFlags{});
    g_signal_connect_data(icon, "popup-menu",
                          G_CALLBACK(+[](GtkStatusIcon*, guint button, guint time, gpointer data) {
                            if (const auto self = held(data)) self->status_popup(button, time);
                          }),
                          hold(shared_from_this()), release_closure, GConnectFlags{});
    g_signal_connect_data(icon, "size-changed",
                          G_CALLBACK(+[](GtkStatusIcon*, gint size, gpointer data) -> gboolean {
                            const auto self = held(data);
                            return self ? self->status_size(size) : FALSE;
                          }),
                          hold(shared_from_this()), release_closure, GConnectFlags{});
    g_signal_connect_data(icon, "notify::embedded",
                          G_CALLBACK(+[](GtkStatusIcon*, GParamSpec*, gpointer data) {
                            if (const auto self = held(data)) self->embedded_changed();
                          }),
                          hold(shared_from_this()), release_closure, GConnectFlags{});
  }
  gtk_status_icon_set_visible(status_icon_.get(), TRUE);
  if (!gtk_status_icon_is_embedded(status_icon_.get())) arm_no_host_timer();
}

void Icon::hide_xembed() {
  disarm_no_host_timer();
  if (popup_) gtk_menu_popdown(GTK_MENU(popup_.get()));
  if (status_icon_) gtk_status_icon_set_visible(status_icon_.get(), FALSE);
}

void Icon::arm_no_host_timer() {
  if (no_host_timer_ != 0) return;
  no_host_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(NO_HOST_AFTER.count()),
      [](gpointer data) -> gboolean {
        if (const auto icon = held(data)) icon->no_host_timeout();
        return G_SOURCE_REMOVE;
      },
      hold(shared_from_this()), release);
}

void Icon::disarm_no_host_timer() {
  if (no_host_timer_ != 0) g_source_remove(no_host_timer_);
  no_host_timer_ = 0;
}

void Icon::no_host_timeout() {
  no_host_timer_ = 0;
  if (mode_ != Mode::xembed || no_host_said_) return;
  if (status_icon_ && gtk_status_icon_is_embedded(status_icon_.get())) return;
  // Said once while it lasts: the watcher's name and the XEmbed tray are still watched, and
  // either host that comes takes the icon.
  no_host_said_ = true;
  say(NO_HOST_LINE);
}

void Icon::embedded_changed() {
  if (mode_ != Mode::xembed) return;
  if (gtk_status_icon_is_embedded(status_icon_.get())) {
    disarm_no_host_timer();
    no_host_said_ = false;
    say("tray icon: shown in the system tray (XEmbed)");
  } else {
    arm_no_host_timer();
  }
}

void Icon::status_activated() {
  if (handlers_.activate) handlers_.activate(rectangle());
}

void Icon::status_popup(guint button, guint32 time) {
  if (items_.empty()) return;
  popup_ = build_gtk_menu();
  gtk_menu_popup(GTK_MENU(popup_.get()), nullptr, nullptr, gtk_status_icon_position_menu,
                 status_icon_.get(), button, time);
}

gboolean Icon::status_size(int size) {
  GdkPixbuf* picture = picture_for(size);
  if (picture == nullptr) return FALSE;
  if (gdk_pixbuf_get_width(picture) == size) {
    gtk_status_icon_set_from_pixbuf(status_icon_.get(), picture);
  } else {
    ObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(picture, size, size, GDK_INTERP_HYPER));
    gtk_status_icon_set_from_pixbuf(status_icon_.get(), scaled.get());
  }
  return TRUE;
}

G_GNUC_END_IGNORE_DEPRECATIONS

// The picture drawn at `size`, or else the smallest larger one (scaled down, which keeps its
// lines clean), or else the largest.
GdkPixbuf* Icon::picture_for(int size) {
  if (pictures_.empty() || size <= 0) return nullptr;
  const auto fits = std::find_if(pictures_.begin(), pictures_.end(),
                                 [size](const auto& picture) { return picture.first >= size; });
  return (fits != pictures_.end() ? *fits : pictures_.back()).second.get();
}

// The portal's color-scheme: 0 no preference, 1 dark, 2 light; none when no portal answers.
std::optional<guint32> portal_color_scheme() {
  ErrorSlot error;
  CharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address) return std::nullopt;
  // A connection of our own, closed when done: GIO's shared one would end the process if the
  // bus went away before the tray icon claims it.
  ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!connection) return std::nullopt;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, PORTAL_TIMEOUT_MS, nullptr, error.out()));
  g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
  if (!reply) return std::nullopt;
  // Read answers a variant that holds the value in another variant (ReadOne drops one).
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
    value.reset(g_variant_get_variant(value.get()));
  }
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value.get());
}

bool gtk_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  const CharPtr owned(theme);
  if (prefer_dark) return true;
  if (theme == nullptr) return false;
  const CharPtr lower(g_ascii_strdown(theme, -1));
  return g_str_has_suffix(lower.get(), "-dark");
}

}  // namespace

std::shared_ptr<tray::TrayIcon> make_tray_icon(tray::IconHandlers handlers,
                                               TrayIconOptions options) {
  auto icon = std::make_shared<Icon>(std::move(handlers), std::move(options));
  icon->start();
  return icon;
}

bool desktop_prefers_dark() {
  if (const auto scheme = portal_color_scheme(); scheme == 1u || scheme == 2u) return *scheme == 1u;
  return gtk_prefers_dark();
}

}  // namespace lumeira::platform
