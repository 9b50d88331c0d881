#pragma once
// The desktop's notification server, org.freedesktop.Notifications on the
// session bus, as the notices' `Centre`. Every call is asynchronous, so the clock's tick never waits on
// the bus; answers and the server's signals arrive on the event loop of the
// thread that made this, which must be the main thread.
//
// There is no permission to ask for: notifying is granted while the
// server's name has an owner or can be activated, and a watch on the name
// keeps that current, so a server started later is used.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/notify.hpp"

class FreedesktopCentre final : public Centre {
 public:
  static constexpr const char* service = "org.freedesktop.Notifications";
  static constexpr const char* path = "/org/freedesktop/Notifications";
  static constexpr const char* appName = "Bramblecot";

  // `bus` should be connected; one that is not finds no server.
  explicit FreedesktopCentre(QDBusConnection bus);
  ~FreedesktopCentre() override;

  void start(Hooks hooks) override;
  void ask(std::function<void(bool granted, bool failed)> done) override;
  void post(const Notice& notice) override;

  // Whether the server has answered a post of the notice `id` in this run;
  // a response can name it only after that.
  bool confirmed(const std::string& id) const { return serverIds_.contains(id); }

  // The actions sent with `notice`: keys and labels in turn, chosen by its
  // category.
  static QStringList actions(const Notice& notice);
  // `text` as a body: its markup characters escaped when the server reads
  // markup in bodies, so outside text shows as written.
  static QString body(std::string_view text, bool markup);

 private:
  enum class Server { owned, activatable, absent };
  // Whether the server is there; none when the bus call failed.
  void look(std::function<void(std::optional<Server>)> done);
  void learn();
  void readCapabilities();
  void invoked(std::uint32_t id, const QString& action);
  void closed(std::uint32_t id);

  struct Posted {
    std::string id;
    std::optional<std::string> tunnel;
  };

  QDBusConnection bus_;
  Hooks hooks_;
  bool markup_ = false;
  // This run's notices by the server's id, which a response names.
  std::map<std::uint32_t, Posted> posted_;
  // The server's id last given to each notice's own id, which a notice
  // posted again replaces.
  std::map<std::string, std::uint32_t> serverIds_;
  // Receives the server's signals and owns every pending call; going first,
  // it takes their answers with it.
  std::unique_ptr<QObject> listener_;
};
