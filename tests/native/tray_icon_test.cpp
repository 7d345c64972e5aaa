// The tray icon on Linux: as a StatusNotifierItem, against a watcher written here on a private
// session bus per test, called the way a panel calls it (from connections of its own); and as
// an XEmbed icon in trayer on the test's own Xvfb, clicked with xdotool.

#include "platform/linux/tray_icon.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display.hpp"
#include "fake_watcher.hpp"
#include "main_loop.hpp"
#include "mock_notifications.hpp"
#include "private_bus.hpp"
#include "test_folder.hpp"

namespace {

using lumeira::platform::CharPtr;
using lumeira::platform::desktop_prefers_dark;
using lumeira::platform::ErrorSlot;
using lumeira::platform::make_tray_icon;
using lumeira::platform::ObjectPtr;
using lumeira::platform::TrayIconOptions;
using lumeira::platform::VariantPtr;
using lumeira::testing::FakeWatcher;
using lumeira::testing::ITEM_INTERFACE;
using lumeira::testing::ITEM_PATH;
using lumeira::testing::item_property;
using lumeira::testing::menu_click;
using lumeira::testing::menu_layout;
using lumeira::testing::spin_until;
using lumeira::testing::TempFolder;
using lumeira::tray::IconRect;
using lumeira::tray::MenuItem;
using Kind = lumeira::tray::MenuItem::Kind;
using Entry = lumeira::testing::MenuEntry;
using Layout = lumeira::testing::MenuLayout;

constexpr const char* NO_HOST_LINE =
    "tray icon not shown: no StatusNotifierWatcher on the session bus and no system tray "
    "(XEmbed) on the display";
constexpr IconRect SCREEN{0, 0, 1440, 900};  // display.hpp's Xvfb

// Why the display tests cannot run here, or empty (set by main).
std::string no_display;

bool installed(const char* program) { return CharPtr(g_find_program_in_path(program)) != nullptr; }

/// A bus of the test's own, started as it is made.
struct PrivateBus : lumeira::testing::PrivateBus {
  PrivateBus() { start(); }
};

/// What the icon asked of the application, and what it logged.
struct Heard {
  std::vector<std::optional<IconRect>> activations;
  std::vector<std::string> chosen;
  std::vector<std::string> log;
  std::function<void(const std::string&)> on_chosen;  // runs after `chosen` grows

  lumeira::tray::IconHandlers handlers() {
    return {[this](std::optional<IconRect> rect) { activations.push_back(rect); },
            [this](const std::string& id) {
              chosen.push_back(id);
              if (on_chosen) on_chosen(id);
            }};
  }
  TrayIconOptions options(const PrivateBus& bus, bool dark_panel = false) {
    TrayIconOptions out;
    out.log = [this](std::string_view line) { log.emplace_back(line); };
    out.icon_folder = std::filesystem::path(LUMEIRA_BUILD_DIR) / "icons";
    out.session_bus_address = bus.address();
    out.dark_panel = dark_panel;
    return out;
  }
  std::size_t said(std::string_view line) const {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
  }
  bool said_starting(std::string_view start) const {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
  }
};

/// Ends the icon and lets the main loop finish what it was handed, so that nothing of it still
/// holds the bus that the test ends next.
void end_icon(std::shared_ptr<lumeira::tray::TrayIcon>& icon) {
  icon.reset();
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

std::string item_name() { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

// ---- StatusNotifierItem ----

class StatusNotifierItem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    if (!no_display.empty()) GTEST_SKIP() << no_display;
    bus_.emplace();
    watcher_.emplace(*bus_);
    host_ = bus_->connect();
  }
  void TearDown() override {
    end_icon(icon_);
    watcher_.reset();
    host_.reset();
  }
  void make(bool dark_panel = false) {
    icon_ = make_tray_icon(heard_.handlers(), heard_.options(*bus_, dark_panel));
    ASSERT_TRUE(watcher_->wait_items(1)) << "the icon did not register";
  }
  VariantPtr item_call(const char* method, GVariant* arguments, GDBusConnection* from = nullptr) {
    return lumeira::testing::call(from != nullptr ? from : host_.get(), item_name(), ITEM_PATH, ITEM_INTERFACE,
                method, arguments, "()");
  }

  Heard heard_;
  std::optional<PrivateBus> bus_;
  std::optional<FakeWatcher> watcher_;
  ObjectPtr<GDBusConnection> host_;
  std::shared_ptr<lumeira::tray::TrayIcon> icon_;
};

TEST_F(StatusNotifierItem, RegistersWithItsNameAndShowsWhatItIs) {
  make();
  EXPECT_EQ(watcher_->items().front().service, item_name());
  EXPECT_TRUE(spin_until([&] {
    return heard_.said_starting("tray icon: registered with the StatusNotifierWatcher");
  }));

  const std::map<std::string, std::string> expected = {
      {"Category", "'ApplicationStatus'"},
      {"Id", "'com.lumeira.app'"},
      {"Title", "'Lumeira'"},
      {"Status", "'Active'"},
      {"ItemIsMenu", "false"},
      {"Menu", "objectpath '/MenuBar'"},
      {"ToolTip", "('', @a(iiay) [], 'Lumeira', '')"}};
  for (const auto& [name, text] : expected) {
    const VariantPtr value = item_property(host_.get(), item_name(), name.c_str());
    ASSERT_TRUE(value) << name;
    EXPECT_EQ(CharPtr(g_variant_print(value.get(), TRUE)).get(), text) << name;
  }

  // A new tooltip is announced, and the property then has it.
  int announced = 0;
  const guint subscription = g_dbus_connection_signal_subscribe(
      host_.get(), nullptr, ITEM_INTERFACE, "NewToolTip", ITEM_PATH, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer count) { ++*static_cast<int*>(count); },
      &announced, nullptr);
  icon_->set_tooltip("Lumeira \u2014 Asr in 12 min");
  EXPECT_TRUE(spin_until([&] { return announced == 1; }));
  g_dbus_connection_signal_unsubscribe(host_.get(), subscription);
  const VariantPtr tooltip = item_property(host_.get(), item_name(), "ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* title = nullptr;
  g_variant_get_child(tooltip.get(), 2, "&s", &title);
  EXPECT_STREQ(title, "Lumeira \u2014 Asr in 12 min");
}

// The pixmaps are the built pictures: every size, whole ARGB32 rows, in the panel's variant.
TEST_F(StatusNotifierItem, IconPixmapHasEverySizeInThePanelsVariant) {
  struct Case {
    bool dark_panel;
    guint8 rgb;  // every opaque pixel's red, green and blue
  };
  for (const Case c : {Case{false, 27}, Case{true, 255}}) {
    SCOPED_TRACE(c.dark_panel ? "dark panel" : "light panel");
    end_icon(icon_);
    watcher_.emplace(*bus_);
    make(c.dark_panel);
    const VariantPtr pixmaps = item_property(host_.get(), item_name(), "IconPixmap");
    ASSERT_TRUE(pixmaps);
    std::set<int> sizes;
    for (gsize i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
      gint32 width = 0;
      gint32 height = 0;
      GVariant* data = nullptr;
      g_variant_get_child(pixmaps.get(), i, "(ii@ay)", &width, &height, &data);
      const VariantPtr owned(data);
      gsize length = 0;
      const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(data, &length, 1));
      EXPECT_EQ(width, height);
      ASSERT_EQ(length, static_cast<gsize>(width) * height * 4) << width;
      int drawn = 0;
      for (gsize p = 0; p < length; p += 4) {
        drawn += argb[p] != 0 ? 1 : 0;
        if (argb[p] != 255) continue;
        EXPECT_EQ(argb[p + 1], c.rgb);
        EXPECT_EQ(argb[p + 2], c.rgb);
        EXPECT_EQ(argb[p + 3], c.rgb);
      }
      EXPECT_GT(drawn, width * height / 5) << "the motif is missing at " << width;
      sizes.insert(width);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 22, 24, 32, 48}));
  }
}

TEST_F(StatusNotifierItem, ActivateGivesTheClickPointAndOtherCallsNothing) {
  make();
  EXPECT_EQ(icon_->rectangle(), std::nullopt) << "no point before any click";

  ASSERT_TRUE(item_call("Activate", g_variant_new("(ii)", 120, 880)));
  ASSERT_EQ(heard_.activations.size(), 1u);
  EXPECT_EQ(heard_.activations[0], (IconRect{120, 880, 0, 0}));
  EXPECT_EQ(icon_->rectangle(), (IconRect{120, 880, 0, 0}));

  // Answered, and asking nothing of the application.
  EXPECT_TRUE(item_call("SecondaryActivate", g_variant_new("(ii)", 1, 2)));
  EXPECT_TRUE(item_call("ContextMenu", g_variant_new("(ii)", 3, 4)));
  EXPECT_TRUE(item_call("Scroll", g_variant_new("(is)", 120, "vertical")));
  EXPECT_EQ(heard_.activations.size(), 1u);

  // Any other program may click: here the watcher's connection.
  ASSERT_TRUE(item_call("Activate", g_variant_new("(ii)", 5, 6), watcher_->connection()));
  ASSERT_EQ(heard_.activations.size(), 2u);
  EXPECT_EQ(heard_.activations[1], (IconRect{5, 6, 0, 0}));
  EXPECT_EQ(icon_->rectangle(), (IconRect{5, 6, 0, 0}));
}

TEST_F(StatusNotifierItem, MenuThroughDbusmenu) {
  make();
  EXPECT_TRUE(menu_layout(host_.get(), item_name()).entries.empty()) << "no menu until set_menu";

  icon_->set_menu({{Kind::item, "open", "Open Lumeira"},
                   {Kind::check, "mute", "Mute for today", true},
                   {Kind::check, "other", "Not muted", false},
                   {Kind::separator, "", ""},
                   {Kind::item, "quit", "Quit_Lumeira"}});
  const Layout first = menu_layout(host_.get(), item_name());
  ASSERT_EQ(first.entries,
            (std::vector<Entry>{{0, "", "Open Lumeira", "", {}},
                                {0, "", "Mute for today", "checkmark", 1},
                                {0, "", "Not muted", "checkmark", 0},
                                {0, "separator", "", "", {}},
                                // "_" would mark an access key: doubled, it is shown as is.
                                {0, "", "Quit__Lumeira", "", {}}}));

  ASSERT_TRUE(menu_click(host_.get(), item_name(), first.entries[1].id));
  ASSERT_TRUE(spin_until([&] { return heard_.chosen.size() == 1; }));
  EXPECT_EQ(heard_.chosen[0], "mute");

  // The application rebuilds the menu from within the handler, as it does after a toggle.
  heard_.on_chosen = [&](const std::string&) {
    icon_->set_menu({{Kind::item, "stop", "Stop adhan"},
                     {Kind::separator, "", ""},
                     {Kind::item, "open", "Open Lumeira"}});
  };
  ASSERT_TRUE(menu_click(host_.get(), item_name(), first.entries[4].id));
  ASSERT_TRUE(spin_until([&] { return heard_.chosen.size() == 2; }));
  EXPECT_EQ(heard_.chosen[1], "quit");
  heard_.on_chosen = nullptr;

  const Layout second = menu_layout(host_.get(), item_name());
  EXPECT_GT(second.revision, first.revision);
  ASSERT_EQ(second.entries, (std::vector<Entry>{{0, "", "Stop adhan", "", {}},
                                                {0, "separator", "", "", {}},
                                                {0, "", "Open Lumeira", "", {}}}));
  ASSERT_TRUE(menu_click(host_.get(), item_name(), second.entries[0].id));
  ASSERT_TRUE(spin_until([&] { return heard_.chosen.size() == 3; }));
  EXPECT_EQ(heard_.chosen[2], "stop");

  // Quit: the application lets go of the icon in the handler.
  heard_.on_chosen = [&](const std::string&) { icon_.reset(); };
  ASSERT_TRUE(menu_click(host_.get(), item_name(), second.entries[2].id));
  ASSERT_TRUE(spin_until([&] { return heard_.chosen.size() == 4; }));
  EXPECT_EQ(heard_.chosen[3], "open");
  EXPECT_FALSE(icon_);
}

// A panel that restarts: its watcher goes, and a new one (a new connection) takes the name.
TEST_F(StatusNotifierItem, RegistersAgainWithAWatcherThatComesBack) {
  make();
  icon_->set_menu({{Kind::item, "open", "Open Lumeira"}});
  watcher_->stop();
  EXPECT_TRUE(spin_until(
      [&] { return heard_.said_starting("tray icon: the StatusNotifierWatcher went away"); }));

  FakeWatcher again(*bus_);
  ASSERT_TRUE(again.wait_items(1));
  EXPECT_EQ(again.items().front().service, item_name());
  // Still whole: the menu and the clicks work through the new watcher's host.
  EXPECT_EQ(menu_layout(host_.get(), item_name()).entries.size(), 1u);
  EXPECT_TRUE(item_call("Activate", g_variant_new("(ii)", 7, 8)));
  EXPECT_EQ(heard_.activations.size(), 1u);
}

// ---- No host at all ----

TEST(NoTrayHost, SaysSoOnceAndTakesAWatcherThatAppears) {
  if (!installed("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  if (!no_display.empty()) GTEST_SKIP() << no_display;
  PrivateBus bus;
  Heard heard;
  auto icon = make_tray_icon(heard.handlers(), heard.options(bus));
  ASSERT_TRUE(spin_until([&] { return heard.said(NO_HOST_LINE) == 1; }, 15'000));
  // Said once, not at every look.
  EXPECT_FALSE(spin_until([&] { return heard.said(NO_HOST_LINE) > 1; }, 4'000));
  EXPECT_EQ(icon->rectangle(), std::nullopt);

  FakeWatcher watcher(bus);
  ASSERT_TRUE(watcher.wait_items(1));
  EXPECT_EQ(watcher.items().front().service, item_name());
  EXPECT_EQ(heard.said(NO_HOST_LINE), 1u);
  end_icon(icon);
}

// ---- XEmbed, in trayer ----

/// Runs a tool to its end; its standard output, or none when it failed.
std::optional<std::string> run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  const bool started =
      g_spawn_sync(nullptr, argv.data(), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, &out, nullptr, &status, nullptr);
  const CharPtr owned(out);
  if (!started || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return std::string(out != nullptr ? out : "");
}

/// The mapped popup menu's window, if one is up.
bool menu_shown() {
  GList* windows = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* l = windows; l != nullptr; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    shown = shown ||
            (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(l->data)));
  }
  g_list_free(windows);
  return shown;
}

/// Whether the XEmbed icon's window (a GtkPlug, in the tray) is on screen.
bool plug_shown() {
  GList* windows = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* l = windows; l != nullptr; l = l->next) {
    shown = shown || (GTK_IS_PLUG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)));
  }
  g_list_free(windows);
  return shown;
}

/// trayer's window, as X tells it (xdotool's shell output).
std::optional<IconRect> tray_window() {
  const auto found = run({"xdotool", "search", "--onlyvisible", "--class", "trayer"});
  if (!found || found->empty()) return std::nullopt;
  const std::string window = found->substr(0, found->find('\n'));
  const auto geometry = run({"xdotool", "getwindowgeometry", "--shell", window});
  if (!geometry) return std::nullopt;
  std::map<std::string, int> values;
  std::istringstream lines(*geometry);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = std::atoi(line.substr(equals + 1).c_str());
    }
  }
  return IconRect{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

bool inside(const IconRect& inner, const IconRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

class XEmbedTray : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    if (!no_display.empty()) GTEST_SKIP() << no_display;
    if (!installed("trayer")) GTEST_SKIP() << "no trayer";
    if (!installed("xdotool")) GTEST_SKIP() << "no xdotool";
    bus_.emplace();
    const char* argv[] = {"trayer", "--SetDockType", "true",    "--SetPartialStrut",
                          "true",   "--monitor",     "primary", nullptr};
    ErrorSlot error;
    trayer_.reset(
        g_subprocess_newv(argv,
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          error.out()));
    ASSERT_TRUE(trayer_) << error.message();
    icon_ = make_tray_icon(heard_.handlers(), heard_.options(*bus_));
    ASSERT_TRUE(wait_embedded()) << "the icon was not embedded";
  }
  void TearDown() override {
    end_icon(icon_);
    if (trayer_) {
      g_subprocess_send_signal(trayer_.get(), SIGTERM);
      g_subprocess_wait(trayer_.get(), nullptr, nullptr);
    }
  }
  /// Until the icon is in the tray at its real size (GTK says 1x1 at first).
  bool wait_embedded() {
    return spin_until([&] {
      const auto rect = icon_->rectangle();
      return rect && rect->width > 1 && rect->height > 1;
    });
  }
  static void click_at(const IconRect& rect, int button) {
    ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(rect.x + rect.width / 2),
                     std::to_string(rect.y + rect.height / 2), "click", std::to_string(button)}));
  }

  Heard heard_;
  std::optional<PrivateBus> bus_;
  ObjectPtr<GSubprocess> trayer_;
  std::shared_ptr<lumeira::tray::TrayIcon> icon_;
};

TEST_F(XEmbedTray, LeftClickActivatesWithTheIconsRectangle) {
  EXPECT_TRUE(heard_.said_starting("tray icon: shown in the system tray (XEmbed)"));
  EXPECT_EQ(heard_.said(NO_HOST_LINE), 0u);
  const IconRect rect = *icon_->rectangle();
  const auto tray = tray_window();
  ASSERT_TRUE(tray) << "trayer's window was not found";
  EXPECT_TRUE(inside(rect, *tray))
      << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height << " not in trayer's "
      << tray->x << "," << tray->y << " " << tray->width << "x" << tray->height;
  EXPECT_TRUE(inside(*tray, SCREEN));

  click_at(rect, 1);
  ASSERT_TRUE(spin_until([&] { return !heard_.activations.empty(); }));
  EXPECT_EQ(heard_.activations.size(), 1u);
  EXPECT_EQ(heard_.activations[0], rect);
  EXPECT_TRUE(heard_.chosen.empty());
}

TEST_F(XEmbedTray, RightClickOpensTheMenuAndKeysChooseAnItem) {
  icon_->set_menu({{Kind::item, "open", "Open Lumeira"},
                   {Kind::check, "mute", "Mute for today", true},
                   {Kind::separator, "", ""},
                   {Kind::item, "quit", "Quit Lumeira"}});
  click_at(*icon_->rectangle(), 3);
  ASSERT_TRUE(spin_until(menu_shown)) << "no menu window was mapped";
  EXPECT_TRUE(heard_.activations.empty());

  // The separator is passed over: the third Down reaches Quit.
  ASSERT_TRUE(run({"xdotool", "key", "Down", "Down", "Down", "Return"}));
  ASSERT_TRUE(spin_until([&] { return !heard_.chosen.empty(); }));
  EXPECT_EQ(heard_.chosen, std::vector<std::string>{"quit"});
  EXPECT_TRUE(spin_until([] { return !menu_shown(); }));

  // Built afresh from the menu set last; Quit lets go of the icon in the handler.
  icon_->set_menu({{Kind::item, "quit", "Quit Lumeira"}});
  click_at(*icon_->rectangle(), 3);
  ASSERT_TRUE(spin_until(menu_shown));
  heard_.on_chosen = [&](const std::string&) { icon_.reset(); };
  ASSERT_TRUE(run({"xdotool", "key", "Down", "Return"}));
  ASSERT_TRUE(spin_until([&] { return heard_.chosen.size() == 2; }));
  EXPECT_EQ(heard_.chosen[1], "quit");
  EXPECT_FALSE(icon_);
  EXPECT_TRUE(spin_until([] { return !menu_shown(); }));
}

// A StatusNotifierWatcher that appears takes the icon from the XEmbed tray; when it goes, the
// tray shows the icon again.
TEST_F(XEmbedTray, MovesToAWatcherThatAppearsAndBackWhenItGoes) {
  EXPECT_TRUE(plug_shown());
  std::optional<FakeWatcher> watcher(std::in_place, *bus_);
  ASSERT_TRUE(watcher->wait_items(1));
  EXPECT_TRUE(spin_until([] { return !plug_shown(); })) << "the tray still shows the icon";
  EXPECT_EQ(icon_->rectangle(), std::nullopt) << "the rectangle is a click's point now";

  watcher.reset();
  ASSERT_TRUE(wait_embedded()) << "the tray did not show the icon again";
  EXPECT_TRUE(plug_shown());
  const IconRect rect = *icon_->rectangle();
  click_at(rect, 1);
  ASSERT_TRUE(spin_until([&] { return !heard_.activations.empty(); }));
  EXPECT_EQ(heard_.activations[0], rect);
}

// ---- The desktop's dark preference ----

/// org.freedesktop.portal.Settings on a thread of its own, since desktop_prefers_dark blocks
/// the thread that asks. It answers color-scheme with `answer`, or never.
class FakePortal {
 public:
  FakePortal(const PrivateBus& bus, std::optional<guint32> answer)
      : address_(bus.address()), answer_(answer) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    EXPECT_TRUE(started.get()) << "the fake portal did not start";
  }
  ~FakePortal() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

 private:
  void serve(std::promise<bool>& ready) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    ErrorSlot error;
    ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    bool ok = connection != nullptr;
    if (ok) {
      static constexpr const char* XML = R"xml(<node>
        <interface name="org.freedesktop.portal.Settings">
          <method name="Read">
            <arg name="namespace" type="s" direction="in"/>
            <arg name="key" type="s" direction="in"/>
            <arg name="value" type="v" direction="out"/>
          </method>
        </interface></node>)xml";
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
            auto& self = *static_cast<FakePortal*>(data);
            const gchar* space = nullptr;
            const gchar* key = nullptr;
            g_variant_get(parameters, "(&s&s)", &space, &key);
            if (!self.answer_) {
              self.unanswered_.push_back(invocation);  // replied to when the portal ends
              return;
            }
            if (std::string_view(space) != "org.freedesktop.appearance" ||
                std::string_view(key) != "color-scheme") {
              g_dbus_method_invocation_return_dbus_error(
                  invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
              return;
            }
            // As the portal does: the value in a variant in the reply's variant.
            g_dbus_method_invocation_return_value(
                invocation,
                g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(*self.answer_))));
          },
          nullptr,
          nullptr,
          {}};
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, nullptr);
      ok = g_dbus_connection_register_object(connection.get(), "/org/freedesktop/portal/desktop",
                                             node->interfaces[0], &vtable, this, nullptr,
                                             nullptr) != 0;
      g_dbus_node_info_unref(node);
      VariantPtr owned(g_dbus_connection_call_sync(
          connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
      ok = ok && owned;
    }
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    for (GDBusMethodInvocation* invocation : unanswered_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "the portal ended");
    }
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    connection.reset();
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::string address_;
  std::optional<guint32> answer_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<GDBusMethodInvocation*> unanswered_;
  std::thread thread_;
};

TEST(DesktopPrefersDark, PortalFirstThenGtkWithoutWaitingLong) {
  if (!installed("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  if (!no_display.empty()) GTEST_SKIP() << no_display;
  enum class Portal { none, silent, no_preference, dark, light };
  struct Case {
    const char* name;
    Portal portal;
    bool gtk_prefers_dark;
    const char* theme;
    bool expected;
  };
  const Case cases[] = {
      {"no portal, light theme", Portal::none, false, "Adwaita", false},
      {"no portal, GTK prefers dark", Portal::none, true, "Adwaita", true},
      {"no portal, dark theme", Portal::none, false, "Adwaita-dark", true},
      {"portal says dark", Portal::dark, false, "Adwaita", true},
      {"portal says light over GTK's dark", Portal::light, true, "Adwaita-dark", false},
      {"portal has no preference", Portal::no_preference, true, "Adwaita", true},
      {"portal never answers", Portal::silent, true, "Adwaita", true},
  };
  GtkSettings* settings = gtk_settings_get_default();
  ASSERT_NE(settings, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateBus bus;
    std::optional<FakePortal> portal;
    switch (c.portal) {
      case Portal::none:
        break;
      case Portal::silent:
        portal.emplace(bus, std::nullopt);
        break;
      case Portal::no_preference:
        portal.emplace(bus, 0u);
        break;
      case Portal::dark:
        portal.emplace(bus, 1u);
        break;
      case Portal::light:
        portal.emplace(bus, 2u);
        break;
    }
    g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
    g_object_set(settings, "gtk-application-prefer-dark-theme", c.gtk_prefers_dark,
                 "gtk-theme-name", c.theme, nullptr);
    const gint64 start = g_get_monotonic_time();
    EXPECT_EQ(desktop_prefers_dark(), c.expected);
    const gint64 took_ms = (g_get_monotonic_time() - start) / 1000;
    // The portal's 300 ms, and some for connecting to the bus.
    EXPECT_LT(took_ms, 600);
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, "gtk-theme-name", "Adwaita",
               nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Listing the tests (as CTest does at build time) needs no display.
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  std::optional<lumeira::testing::VirtualDisplay> display;
  if (!listing) display.emplace();
  setenv("NO_AT_BRIDGE", "1", 1);
  testing::InitGoogleTest(&argc, argv);
  if (!listing && !gtk_init_check(&argc, &argv)) {
    if (installed("Xvfb")) {
      std::fprintf(stderr, "no display for the tray icon tests\n");
      return 1;
    }
    no_display = "no Xvfb";
  }
  return RUN_ALL_TESTS();
}
