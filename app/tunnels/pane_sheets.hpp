#pragma once
// What the tunnels pane puts over its window: the add-tunnel and code
// sheets while their doors are open, and the pane's one alert at a time.
// The sheets' bodies come from makers the shell hands down, so the pane
// needs none of the subsystems that draw them.

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "controls/alert_box.hpp"
#include "tunnels/tunnels_pane.hpp"
#include "visual/theme.hpp"

class QWidget;
class WindowSheet;

// A sheet's body as a maker gives it: the widget (the sheet takes it) and
// what follows a change of scheme while the sheet is up.
struct SheetBody {
  QWidget* widget = nullptr;
  std::function<void(ColorScheme)> wear;
};

struct PaneSheetMakers {
  // The add-tunnel panel in `scheme`: it gives `kept` the id of each config
  // it keeps and calls `close` when it is done.
  std::function<SheetBody(std::function<void(const std::string&)> kept, std::function<void()> close,
                          ColorScheme scheme)>
      importing;
  // The add-tunnel sheet's width, and its room around the panel.
  int importingWidth = 0;
  QMargins importingPadding;
  // The account-code view in `scheme`.
  std::function<SheetBody(ColorScheme scheme)> code;
};

class PaneSheets : public QObject {
  Q_OBJECT
 public:
  // The sheets and alerts stand over `view`'s window; `view` outlives this.
  // A new alert shows only while `showing` says the pane is on show.
  PaneSheets(QWidget* view, TunnelsPane& pane, Doors& doors, Keys& keys, PaneSheetMakers makers,
             std::function<bool()> showing);
  // The sheets and the alert belong to the window, not to the pane: they
  // go when the event loop next turns.
  ~PaneSheets() override;

  // Opens or ends each sheet as its door stands.
  void followDoors(ColorScheme scheme);
  // Shows the pane's next alert, or follows the one on show.
  void followAlert();

  QDialog* importSheet() const { return importing; }
  QDialog* codeSheet() const { return showingCode; }
  AlertBox* alertBox() const { return alerting; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowSheet* sheet(const char* name, QWidget* body, int width, QMargins padding,
                     std::function<void(ColorScheme)> wear, std::function<void()> closed);

  QWidget* view;
  TunnelsPane& pane;
  Doors& doors;
  Keys& keys;
  PaneSheetMakers makers;
  std::function<bool()> showing;
  QPointer<QDialog> importing;
  QPointer<QDialog> showingCode;
  QPointer<AlertBox> alerting;
  std::optional<PaneAlert::Kind> alertKind;
};
