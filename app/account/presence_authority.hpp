#pragma once
// The seam between the account store and the desktop's authority that asks
// the user to confirm it is them before an account key is handed out. The
// app's form is polkit (polkit_authority.hpp); unit tests use a fake.
//
// On this platform the check guards what the app shows, not the stored
// items: any program of the same user can read an unlocked collection of
// the secret service without asking anyone.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "presence/pending.hpp"

class PresenceAuthority {
 public:
  enum class Verdict {
    granted,
    // The user declined, or the authority said no.
    refused,
    // Interaction was allowed, but nobody could ask the user: no
    // authentication agent runs in this session.
    noAgent,
    // `cancel` ended the check first.
    cancelled,
    // The authority could not be reached or answered something else.
    failed,
  };

  // How a check ended; for `failed`, `why` says what went wrong in words
  // for standard error (empty otherwise).
  struct Checked {
    Verdict verdict = Verdict::failed;
    std::string why;
  };

  // What the authority said of this app's action: true when it knows it,
  // false when it answered without it (its policy file is not installed);
  // the error is why it could not be asked at all, in words for standard
  // error. Only the false answer lets keys be read without a check.
  using Probe = std::expected<bool, std::string>;

  virtual ~PresenceAuthority() = default;

  // Asks whether checks can be made here. `done` runs once, on the main
  // thread, never inside the call, also when the authority never answers.
  virtual void probe(std::function<void(Probe)> done) = 0;
  // Asks the user to confirm it is them for `context`; `reason` names the
  // action where the authority can show it. `done` runs once, on the main
  // thread, never inside the call, however the check ends. One check per
  // context at a time.
  virtual void evaluate(const std::shared_ptr<Presence::Context>& context, const std::string& reason,
                        std::function<void(Checked)> done) = 0;
  // Ends the check of `context` soon; its `done` then answers cancelled,
  // unless another verdict was already on its way. Unknown contexts are
  // ignored.
  virtual void cancel(const std::shared_ptr<Presence::Context>& context) = 0;
};
