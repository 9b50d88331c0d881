#pragma once
// The words and buttons of the update alerts: the interactive check's
// answer, the question before an install and the notice of a refused
// install. Plain C++; the app runs them as modal message boxes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services.hpp"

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
