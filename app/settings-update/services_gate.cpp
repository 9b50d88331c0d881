/*
 * Keeps the services page's two switches and the state of an install attempt, and tells its
 * watchers after each change. The switches start from the stored flags, on when never stored.
 * install registers the daemon job through Services; only a successful answer stores the switches
 * and, with reminders on, asks to notify.
 */
#include "settings-update/services_gate.hpp"

ServicesGate::ServicesGate(Services& services, ErrorSink errors)
    : services_(services),
      errors_(std::move(errors)),
      reminders_(services.offered(Services::remindersKey)),
      cli_(services.offered(Services::wantsCliKey)) {}

std::shared_ptr<ServicesGate> ServicesGate::make(Services& services, ErrorSink errors) {
  return std::shared_ptr<ServicesGate>(new ServicesGate(services, std::move(errors)));
}

void ServicesGate::setReminders(bool on) {
  reminders_ = on;
  tell();
}

void ServicesGate::setCli(bool on) {
  cli_ = on;
  tell();
}

void ServicesGate::install() {
  if (installing_) return;
  installing_ = true;
  tell();
  // The answer holds the gate alive through shared_from_this, which needs the gate to come from
  // make; a failure clears installing, so the button reads Try again.
  services_.install([self = shared_from_this()](std::optional<std::string> words) {
    if (words) {
      if (self->errors_) self->errors_(installFailed, *words);
      self->installing_ = false;
      self->failed_ = true;
      return self->tell();
    }
    // Stays installing until the root replaces the page.
    self->failed_ = false;
    self->services_.keep(self->reminders_, self->cli_);
    if (self->reminders_) self->services_.askToNotify();
    self->tell();
  });
}
