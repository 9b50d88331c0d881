#pragma once
// The views the app's policy entries hand their rows: the "Except on" pill,
// the presence prompt, an own tunnel's config editor and a purchased
// tunnel's editor (privacy above its hooks). The editors themselves come
// from makers the shell hands down.

#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

#include "tunnels/pane_sheets.hpp"
#include "tunnels/policy_entries.hpp"

namespace Presence {
class Pending;
}

struct PolicyEditorMakers {
  // An own tunnel's config editor, its clashes marked; `close` ends it.
  std::function<SheetBody(const Proto::TunnelState&, std::vector<PolicyEntries::ClashMark>, std::function<void()> close,
                          RowName)>
      config;
  // A purchased tunnel's privacy editor.
  std::function<SheetBody(PolicyEntries::PrivacyParts)> privacy;
  // A purchased tunnel's hooks editor; `close` ends it.
  std::function<SheetBody(const Proto::TunnelState&, std::function<void()> close, RowName)> hooks;
};

struct PolicyViews {
  // While an account key is read for a code, the code block shows the
  // prompt of `presence`.
  static PolicyEntries::Views of(PolicyEditorMakers editors, Presence::Pending& presence);
};

// A row's editor: the parts the makers gave (and, for a purchased tunnel,
// the "HOOKS" heading between them), all drawn in the row's colour scheme.
class EditorView : public QWidget {
  Q_OBJECT
 public:
  explicit EditorView(QWidget* parent = nullptr);
  // Takes `part` into the column.
  void add(SheetBody part);
  void addHeading(QLabel* heading);
  void setScheme(ColorScheme scheme);

 private:
  std::vector<std::function<void(ColorScheme)>> wears;
  QLabel* heading = nullptr;
};
