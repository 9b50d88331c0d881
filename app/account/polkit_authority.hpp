#pragma once
// The presence check through polkit on the system bus: one action, checked
// for this process's own bus connection with interaction allowed, so the
// desktop's authentication agent asks for the user's password. Lives on
// the main thread; every answer arrives through its event loop.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "account/presence_authority.hpp"
#include "seams/timeline.hpp"

class PolkitAuthority final : public QObject, public PresenceAuthority {
  Q_OBJECT

 public:
  static constexpr const char* action = "io.quillfern.bramblecot.menubar.read-key";
  static constexpr const char* service = "org.freedesktop.PolicyKit1";
  static constexpr const char* path = "/org/freedesktop/PolicyKit1/Authority";
  static constexpr const char* interface = "org.freedesktop.PolicyKit1.Authority";
  // CheckAuthorization's AllowUserInteraction flag.
  static constexpr unsigned allowUserInteraction = 1;

  // How long the probe waits for polkit's list of actions before it counts
  // polkit as not answering; a live polkit answers at once.
  static constexpr seams::Seconds probeWait{10.0};

  // Talks to polkit on the bus at `address`; empty: the system bus.
  // `timeline` ends a probe polkit leaves unanswered after `probeWait`;
  // without one, the bus's own reply time-out does.
  explicit PolkitAuthority(const QString& address = {}, seams::Timeline* timeline = nullptr);
  ~PolkitAuthority() override;

  void probe(std::function<void(Probe)> done) override;
  void evaluate(const std::shared_ptr<Presence::Context>& context, const std::string& reason,
                std::function<void(Checked)> done) override;
  void cancel(const std::shared_ptr<Presence::Context>& context) override;

 private:
  struct Check {
    QString cancellation;
    std::function<void(Checked)> done;
  };
  // Answers the check once, whichever reply comes first.
  void settle(const Presence::Context* context, const QString& cancellation, Checked checked);
  void later(std::function<void()> job);

  seams::Timeline* timeline;
  QDBusConnection bus;
  QString privateName;  // set when this object opened its own connection
  std::map<const Presence::Context*, Check> checks;
  unsigned long serial = 0;
};
