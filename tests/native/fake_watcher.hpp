#pragma once
// The panel's side of the StatusNotifierItem protocol, for tests: a StatusNotifierWatcher as
// small as the protocol allows, and the calls a panel makes on an item (its properties, its
// dbusmenu layout and events, Activate). Every call is made from a connection of the test's
// own and answered while the main loop runs, since the item may live in the test's process.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "main_loop.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "private_bus.hpp"

namespace lumeira::testing {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";

/// A connection to the bus at `address`, as another program on it has; null when it failed.
inline platform::ObjectPtr<GDBusConnection> connect_to(const std::string& address) {
  platform::ErrorSlot error;
  platform::ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  EXPECT_TRUE(connection) << error.message();
  return connection;
}

/// A call made the way another program makes it, answered while the main loop runs (the icon
/// answers on it). Null when it failed; `error` then says why.
inline platform::VariantPtr call(GDBusConnection* connection, const std::string& destination,
                                 const char* path, const char* interface, const char* method,
                                 GVariant* arguments, const char* reply_type,
                                 std::string* error = nullptr) {
  struct Waiting {
    bool done = false;
    platform::VariantPtr reply;
    std::string error;
  } waiting;
  g_dbus_connection_call(
      connection, destination.c_str(), path, interface, method, arguments,
      reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& w = *static_cast<Waiting*>(data);
        platform::ErrorSlot failure;
        w.reply.reset(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failure.out()));
        w.error = failure.message();
        w.done = true;
      },
      &waiting);
  // The call's own timeout ends it first.
  spin_until([&] { return waiting.done; }, 60'000);
  if (error != nullptr) *error = waiting.error;
  return std::move(waiting.reply);
}

/// A StatusNotifierWatcher as small as the protocol allows: it owns its name and keeps what
/// registers with it.
class FakeWatcher {
 public:
  explicit FakeWatcher(const PrivateBus& bus) : FakeWatcher(bus.address()) {}
  explicit FakeWatcher(const std::string& bus_address) : connection_(connect_to(bus_address)) {
    static constexpr const char* XML = R"xml(<node>
      <interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
        <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
        <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
        <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
        <property name="ProtocolVersion" type="i" access="read"/>
      </interface></node>)xml";
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          auto& self = *static_cast<FakeWatcher*>(data);
          if (std::string_view(method) == "RegisterStatusNotifierItem") {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            self.items_.push_back({service, sender});
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
           gpointer data) -> GVariant* {
          auto& self = *static_cast<FakeWatcher*>(data);
          if (std::string_view(name) == "IsStatusNotifierHostRegistered") {
            return g_variant_new_boolean(TRUE);
          }
          if (std::string_view(name) == "ProtocolVersion") return g_variant_new_int32(0);
          GVariantBuilder items;
          g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
          for (const auto& item : self.items_) {
            g_variant_builder_add(&items, "s", item.service.c_str());
          }
          return g_variant_builder_end(&items);
        },
        nullptr,
        {}};
    if (!connection_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, nullptr);
    g_dbus_connection_register_object(connection_.get(), "/StatusNotifierWatcher",
                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ = g_bus_own_name_on_connection(
        connection_.get(), WATCHER, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<FakeWatcher*>(data)->owned_ = true;
        },
        nullptr, this, nullptr);
    EXPECT_TRUE(spin_until([this] { return owned_; })) << "the watcher did not get its name";
  }
  ~FakeWatcher() { stop(); }
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;

  /// Quits the bus, as a panel that ends does: its name goes with it.
  void stop() {
    if (!connection_) return;
    g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    connection_.reset();
  }

  struct Item {
    std::string service;
    std::string sender;
  };
  const std::vector<Item>& items() const { return items_; }
  bool wait_items(std::size_t count, int wait_ms = 20'000) {
    return spin_until([&] { return items_.size() >= count; }, wait_ms);
  }
  GDBusConnection* connection() const { return connection_.get(); }

 private:
  platform::ObjectPtr<GDBusConnection> connection_;
  guint owner_ = 0;
  bool owned_ = false;
  std::vector<Item> items_;
};

/// One of the item's properties, as a panel reads it; null when the call failed.
inline platform::VariantPtr item_property(GDBusConnection* host, const std::string& service,
                                          const char* name) {
  platform::VariantPtr reply = call(host, service, ITEM_PATH, "org.freedesktop.DBus.Properties",
                                    "Get", g_variant_new("(ss)", ITEM_INTERFACE, name), "(v)");
  if (!reply) return nullptr;
  platform::VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
  return platform::VariantPtr(g_variant_get_variant(boxed.get()));
}

/// The tooltip's title, the text a panel shows; none when it could not be read.
inline std::optional<std::string> tooltip_title(GDBusConnection* host, const std::string& service) {
  const platform::VariantPtr tooltip = item_property(host, service, "ToolTip");
  if (!tooltip) return std::nullopt;
  const gchar* title = nullptr;
  g_variant_get_child(tooltip.get(), 2, "&s", &title);
  return std::string(title != nullptr ? title : "");
}

/// One entry of the menu's top level, as dbusmenu describes it.
struct MenuEntry {
  gint32 id = 0;
  std::string type;  // "separator", or empty for a standard item
  std::string label;
  std::string toggle_type;
  std::optional<gint32> toggle_state;
  // The ids are the server's own numbering: compared by what they show.
  bool operator==(const MenuEntry& other) const {
    return type == other.type && label == other.label && toggle_type == other.toggle_type &&
           toggle_state == other.toggle_state;
  }
};
inline std::ostream& operator<<(std::ostream& out, const MenuEntry& e) {
  return out << "{" << e.type << "|" << e.label << "|" << e.toggle_type << "|"
             << (e.toggle_state ? std::to_string(*e.toggle_state) : "-") << "}";
}

struct MenuLayout {
  guint32 revision = 0;
  std::vector<MenuEntry> entries;
};

inline std::string string_property(GVariant* properties, const char* name) {
  const gchar* text = nullptr;
  return g_variant_lookup(properties, name, "&s", &text) ? text : "";
}

/// The menu at the item's Menu path, as a panel asks for it before showing it.
inline MenuLayout menu_layout(GDBusConnection* host, const std::string& service,
                              const char* menu_path = "/MenuBar") {
  MenuLayout out;
  const platform::VariantPtr reply =
      call(host, service, menu_path, MENU_INTERFACE, "GetLayout",
           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  EXPECT_TRUE(reply) << "GetLayout failed";
  if (!reply) return out;
  GVariant* children = nullptr;
  g_variant_get(reply.get(), "(u(ia{sv}@av))", &out.revision, nullptr, nullptr, &children);
  const platform::VariantPtr owned(children);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    const platform::VariantPtr boxed(g_variant_get_child_value(children, i));
    const platform::VariantPtr child(g_variant_get_variant(boxed.get()));
    MenuEntry entry;
    GVariant* properties = nullptr;
    g_variant_get(child.get(), "(i@a{sv}av)", &entry.id, &properties, nullptr);
    const platform::VariantPtr props(properties);
    entry.type = string_property(properties, "type");
    entry.label = string_property(properties, "label");
    entry.toggle_type = string_property(properties, "toggle-type");
    gint32 state = 0;
    if (g_variant_lookup(properties, "toggle-state", "i", &state)) entry.toggle_state = state;
    out.entries.push_back(entry);
  }
  return out;
}

/// The user choosing the entry `id` in the panel's menu.
inline bool menu_click(GDBusConnection* host, const std::string& service, gint32 id,
                       const char* menu_path = "/MenuBar") {
  std::string error;
  const bool sent = call(host, service, menu_path, MENU_INTERFACE, "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), "()",
                         &error) != nullptr;
  EXPECT_TRUE(sent) << error;
  return sent;
}

}  // namespace lumeira::testing
