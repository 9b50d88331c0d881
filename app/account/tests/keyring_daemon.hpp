#pragma once
// A gnome-keyring-daemon for tests, on the private session bus that CTest
// starts with dbus-run-session: started in a throwaway home with no
// display, so an unlock prompt fails at once, and stopped by its pid.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace keystest {

inline constexpr const char* busName = "org.freedesktop.secrets";

// A gnome-keyring-daemon with its files in `home`, on this process's
// session bus.
class KeyringDaemon {
 public:
  explicit KeyringDaemon(const std::string& home) : home_(home) {}
  ~KeyringDaemon() { stop(); }

  // Starts the keeper, unlocking the login keyring with a throwaway password
  // when `unlock`, and waits until it owns its bus name.
  void start(bool unlock) {
    ASSERT_LT(pid_, 0);
    std::filesystem::create_directories(home_ + "/data");
    std::filesystem::create_directories(home_ + "/run");
    std::filesystem::permissions(home_ + "/run", std::filesystem::perms::owner_all);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const std::string log = home_ + "/keyring.log";
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      setenv("HOME", home_.c_str(), 1);
      setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home_ + "/run").c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      if (unlock)
        execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
               nullptr);
      else execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--components=secrets", nullptr);
      _exit(127);
    }
    close(input[0]);
    if (unlock) {
      static constexpr char password[] = "throwaway";
      ASSERT_EQ(write(input[1], password, sizeof password - 1), static_cast<ssize_t>(sizeof password - 1));
    }
    close(input[1]);
    ASSERT_TRUE(waitForOwner(true)) << "the keyring daemon never took " << busName;
  }

  void stop() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    EXPECT_TRUE(waitForOwner(false));
  }

  // Locks the default collection, as the desktop does on a screen lock.
  void lock() {
    GDBusConnection* bus = sessionBus();
    GVariant* alias = call(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                           g_variant_new("(s)", "default"));
    ASSERT_NE(alias, nullptr);
    const gchar* path = nullptr;
    g_variant_get(alias, "(&o)", &path);
    const gchar* paths[] = {path};
    GVariant* locked = call(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                            g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
    EXPECT_NE(locked, nullptr);
    if (locked) g_variant_unref(locked);
    g_variant_unref(alias);
    g_object_unref(bus);
  }

 private:
  static GDBusConnection* sessionBus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

  static GVariant* call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                        GVariant* arguments, const char* destination = busName) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
    if (error) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

  // Polls the bus until the name's owner is there (or gone); a guard of ten
  // seconds against a keeper that never comes up.
  static bool waitForOwner(bool wanted) {
    GDBusConnection* bus = sessionBus();
    if (!bus) return false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool owned = !wanted;
    while (owned != wanted && std::chrono::steady_clock::now() < limit) {
      GVariant* reply = call(bus, "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             g_variant_new("(s)", busName), "org.freedesktop.DBus");
      if (!reply) break;
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
      owned = has;
      if (owned != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    g_object_unref(bus);
    return owned == wanted;
  }

  std::string home_;
  pid_t pid_ = -1;
};

}  // namespace keystest
