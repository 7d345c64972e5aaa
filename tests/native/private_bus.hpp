#pragma once
// A dbus-daemon of a test's own, with no service folders: nothing is started on demand, so
// a test sees exactly the services it starts itself (python3-dbusmock's, or its own).

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/glib_ptr.hpp"
#include "test_folder.hpp"

namespace lumeira::testing {

// Debian's own interpreter: a python3 earlier on PATH may lack python3-dbusmock.
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* MOCK = "org.freedesktop.DBus.Mock";

class PrivateBus {
 public:
  PrivateBus() = default;
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  /// Starts the bus listening in `folder` (a temporary one of its own when none is given),
  /// with a connection of the test's own. A failure of the test when it cannot.
  void start(std::optional<std::filesystem::path> folder = std::nullopt) {
    using platform::CharPtr;
    using platform::ErrorSlot;
    if (!folder) folder = own_folder_.emplace().path();
    std::filesystem::create_directories(*folder);
    write_file(*folder / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + folder->string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    const std::string config = "--config-file=" + (*folder / "bus.conf").string();
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr};
    ErrorSlot error;
    // Its only complaint as root is the file limit it may not raise.
    daemon_.reset(g_subprocess_newv(
        argv,
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        error.out()));
    if (!daemon_) {
      ADD_FAILURE() << "dbus-daemon did not start: " << error.message();
      return;
    }
    platform::ObjectPtr<GDataInputStream> out(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
    CharPtr line(g_data_input_stream_read_line(out.get(), nullptr, nullptr, error.out()));
    if (!line) {
      ADD_FAILURE() << "the bus did not say its address: " << error.message();
      return;
    }
    address_ = line.get();
    connection_ = connect();
  }

  ~PrivateBus() {
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    if (daemon_) {
      g_subprocess_send_signal(daemon_.get(), SIGTERM);
      g_subprocess_wait(daemon_.get(), nullptr, nullptr);
    }
  }

  /// Empty when the bus did not start.
  const std::string& address() const { return address_; }
  /// The test's own connection.
  GDBusConnection* connection() const { return connection_.get(); }

  /// A further connection of its own, as another program on the bus has.
  platform::ObjectPtr<GDBusConnection> connect() const {
    platform::ErrorSlot error;
    platform::ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    EXPECT_TRUE(connection) << error.message();
    return connection;
  }

  bool owned(const char* name) const {
    platform::VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
  }

  /// Calls a method on the test's connection and expects it to succeed.
  void call(const char* name, const char* object, const char* interface, const char* method,
            GVariant* arguments) const {
    platform::ErrorSlot error;
    platform::VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), name, object, interface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
    EXPECT_TRUE(reply) << method << ": " << error.message();
  }

 private:
  std::optional<TempFolder> own_folder_;
  platform::ObjectPtr<GSubprocess> daemon_;
  std::string address_;
  platform::ObjectPtr<GDBusConnection> connection_;
};

}  // namespace lumeira::testing
