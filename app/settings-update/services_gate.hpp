#pragma once
// The services gate's state: what the page says and does while the
// background services still need installing. Plain C++; the page draws it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "observers/observers.hpp"
#include "settings-update/services.hpp"

class ServicesGate : public std::enable_shared_from_this<ServicesGate> {
 public:
  using ErrorSink = std::function<void(std::string_view head, const std::string& words)>;

  static constexpr const char* title = "Background Services";
  static constexpr const char* explanation =
      "Bramblecot requires background services to manage your VPN tunnels \u2014 without them it cannot start or "
      "stop anything. macOS will ask you for permission to install them.";
  static constexpr const char* failure = "That didn\u2019t finish, so nothing was installed. You can try again.";
  static constexpr const char* notificationsHeading = "NOTIFICATIONS";
  static constexpr const char* remindersTitle = "System notifications";
  static constexpr const char* remindersNote =
      "Operational status \u2014 a term running out, or services that need attention.";
  static constexpr const char* commandHeading = "COMMAND LINE";
  static constexpr const char* cliTitle = "The bramblecot command";
  static constexpr const char* cliNote = "Adds bramblecot to your shell.";
  static constexpr const char* installTitle = "Install Services\u2026";
  static constexpr const char* installingTitle = "Installing\u2026";
  static constexpr const char* retryTitle = "Try again";
  static constexpr const char* installFailed = "bramblecot (port): could not install the services: ";

  // Made shared: an install's answer keeps the state alive after the page
  // that started it has gone, and still stores the switches.
  static std::shared_ptr<ServicesGate> make(Services& services, ErrorSink errors);

  bool failed() const { return failed_; }
  bool installing() const { return installing_; }
  bool reminders() const { return reminders_; }
  bool cli() const { return cli_; }
  void setReminders(bool on);
  void setCli(bool on);

  // The explanation's words (the failure's after a failed attempt), and whether it warns.
  const char* words() const { return failed_ ? failure : explanation; }
  const char* buttonTitle() const { return installing_ ? installingTitle : failed_ ? retryTitle : installTitle; }
  bool buttonEnabled() const { return !installing_; }

  // Registers the daemon job, unless an install is running or has succeeded.
  void install();

  // `told` runs after every change for as long as the watch is held.
  [[nodiscard]] Observers<>::Watch watch(std::function<void()> told) { return observers_.watch(std::move(told)); }

 private:
  ServicesGate(Services& services, ErrorSink errors);
  void tell() const { observers_.tell(); }

  Services& services_;
  ErrorSink errors_;
  bool failed_ = false;
  bool installing_ = false;
  bool reminders_;
  bool cli_;
  Observers<> observers_;
};
