#pragma once
// The delegate's modal alerts as message boxes, and the open dialog.

#include <string>
#include <vector>

#include "shell/update_alerts.hpp"

class QMessageBox;

class QtAlerts final : public Alerts {
 public:
  int run(const Alert& alert) override;
  // The box for `alert`, not yet shown: plain text, buttons in order, the
  // first the default; the main window carries it while on show.
  static QMessageBox* make(const Alert& alert);
};

namespace QtDialogs {

// The open dialog (Qt's own, so tests can drive it): several existing
// files, no folders, "*.conf" first and plain text second. The paths
// chosen, none on cancel.
std::vector<std::string> chooseConfigs();

}  // namespace QtDialogs
