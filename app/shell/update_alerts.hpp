#pragma once
// The words and buttons of the update alerts: the interactive check's
// answer, the question before an install and the notice of a refused
// install. Plain C++; the app runs them as modal message boxes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings-update/updates.hpp"

// A modal alert: its buttons in order, the first the default.
struct Alert {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;
  bool operator==(const Alert&) const = default;
};

// Runs alerts modally on the main thread (the app: a message box).
class Alerts {
 public:
  virtual ~Alerts() = default;
  // The index of the button pressed, or -1 when the alert was dismissed
  // without one.
  virtual int run(const Alert& alert) = 0;
};

// Alerts answered with no one at the screen, for unattended test runs of
// the whole app (the demo's update): an alert offering a button titled as
// one of `titles` gets the first such button in its own order at once.
// Every alert is noted first, with the title pressed (empty when none
// matched); one that matches nothing goes on to `shown`.
class PressingAlerts final : public Alerts {
 public:
  using Note = std::function<void(const Alert&, const std::string& pressed)>;
  PressingAlerts(Alerts& shown, std::vector<std::string> titles, Note note)
      : shown_(shown), titles_(std::move(titles)), note_(std::move(note)) {}
  int run(const Alert& alert) override;
  // The titles of a list separated by "|"; empty ones are dropped.
  static std::vector<std::string> titles(std::string_view list);

 private:
  Alerts& shown_;
  std::vector<std::string> titles_;
  Note note_;
};

namespace UpdateAlerts {

inline constexpr const char* installAndReopen = "Install and Reopen";
inline constexpr const char* notNow = "Not Now";
inline constexpr const char* download = "Download";
inline constexpr const char* downloadAndInstall = "Download and Install";
inline constexpr const char* ok = "OK";

// The check's answer for the running version `running`; `reason` is why
// the app cannot replace itself in place, if it cannot.
Alert checked(const Updates::Checked& result, const std::optional<std::string>& reason, std::string_view running);
// The question before installing `version` while `connected` (above 0)
// tunnels are up.
Alert installReady(std::string_view version, int connected);
// The notice that an install could not be prepared, for the words `why`.
Alert installRefused(std::string_view why);

// The text with its first character upper-cased (a whole UTF-8 scalar,
// not a byte); the rest unchanged.
std::string capitalised(std::string_view text);

}  // namespace UpdateAlerts
