#pragma once
// The views the app's policy entries hand their rows: the "Except on" pill,
// an own tunnel's config editor and a purchased tunnel's editor (privacy
// above its hooks).

#include <QLabel>
#include <QWidget>

#include "link/daemon.hpp"
#include "defaults/defaults.hpp"
#include "tunnels/policy_entries.hpp"

namespace Presence {
class Pending;
}

struct PolicyViews {
  // Editors read and write through `daemon`; the privacy editors share the
  // cost note's dismissal in `defaults`; while an account key is read for a
  // code, the code block shows the prompt of `presence`.
  static PolicyEntries::Views of(Daemon& daemon, Defaults& defaults, Presence::Pending& presence);
};

class ConfigEditingView;
class PrivacyEditing;

// A purchased tunnel's editor: its privacy editor above the "HOOKS" heading
// and the hooks sheet, all drawn in the row's colour scheme.
class PurchasedEditorView : public QWidget {
  Q_OBJECT
 public:
  explicit PurchasedEditorView(QWidget* parent = nullptr);
  void setParts(PrivacyEditing* privacy, QLabel* heading, ConfigEditingView* hooks);
  void setScheme(ColorScheme scheme);

 private:
  PrivacyEditing* privacy = nullptr;
  QLabel* heading = nullptr;
  ConfigEditingView* hooks = nullptr;
};
