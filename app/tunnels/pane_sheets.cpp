#include "tunnels/pane_sheets.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <utility>

#include "account/keys.hpp"
#include "controls/buttons.hpp"
#include "visual/scrolling.hpp"
#include "visual/window_sheet.hpp"

PaneSheets::PaneSheets(QWidget* view, TunnelsPane& pane, Doors& doors, Keys& keys, PaneSheetMakers makers,
                       std::function<bool()> showing)
    : view(view), pane(pane), doors(doors), keys(keys), makers(std::move(makers)), showing(std::move(showing)) {}

PaneSheets::~PaneSheets() {
  if (importing) importing->deleteLater();
  if (showingCode) showingCode->deleteLater();
  if (alerting) {
    alerting->disconnect(this);
    alerting->deleteLater();
  }
}

WindowSheet* PaneSheets::sheet(const char* name, QWidget* body, int width, QMargins padding,
                               std::function<void(ColorScheme)> wear, std::function<void()> closed) {
  auto* dialog = new WindowSheet(view->window(), body, width, padding, std::move(wear));
  dialog->setObjectName(name);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [closed = std::move(closed)] { closed(); });
  return dialog;
}

void PaneSheets::followDoors(ColorScheme scheme) {
  if (doors.importing() && !importing && makers.importing) {
    // Tasks of the panel outlive it: the pane they tell may be gone too.
    QPointer<PaneSheets> self(this);
    SheetBody body = makers.importing(
        // The new tunnel's card opens; with no name recorded, any open card closes.
        [self](const std::string& id) {
          if (self) self->pane.kept(self->keys.interface(id));
        },
        [self] {
          if (self) self->doors.setImporting(false);
        },
        scheme);
    importing = sheet("importSheet", body.widget, makers.importingWidth, makers.importingPadding, std::move(body.wear),
                      [this] { doors.setImporting(false); });
    importing->open();
  } else if (!doors.importing() && importing) {
    // Gone at once for the pane, whenever its deletion comes.
    std::exchange(importing, nullptr)->close();
  }

  if (doors.showingCode() && !showingCode && makers.code) {
    SheetBody code = makers.code(scheme);
    // The Done row is the sheet's footer: a code taller than the window
    // scrolls, and Done stays in sight under it.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addStretch(1);
    auto* done = new CTA(
        "Done", true, [this] { doors.setShowingCode(false); }, row);
    done->setObjectName("done");
    Scrolling::markMainAction(done);
    done->setScheme(scheme);
    rowLayout->addWidget(done);
    WindowSheet* codeSheet = sheet(
        "codeSheet", code.widget, 440, QMargins(24, 24, 24, 24),
        [wear = std::move(code.wear), done](ColorScheme now) {
          if (wear) wear(now);
          done->setScheme(now);
        },
        [this] { doors.setShowingCode(false); });
    codeSheet->setFooter(row);
    showingCode = codeSheet;
    // "Done" is the default: Return presses it. Escape ends the sheet as any dialog's.
    showingCode->installEventFilter(this);
    showingCode->open();
  } else if (!doors.showingCode() && showingCode) {
    std::exchange(showingCode, nullptr)->close();
  }
}

void PaneSheets::followAlert() {
  if (alerting) {
    // The alert on show stays until dismissed; it follows its own field.
    const auto shown = pane.alert(*alertKind);
    if (!shown) {
      alerting->disconnect(this);
      alerting->close();
      alerting->deleteLater();
      alerting = nullptr;
      alertKind.reset();
    } else {
      alerting->setInformative(QString::fromStdString(shown->message));
      return;
    }
  }
  if (!showing()) return;
  const auto next = pane.alert();
  if (!next) return;
  QWidget* window = view->window();
  auto* box = new AlertBox(QString::fromStdString(next->title), QString::fromStdString(next->message), window);
  box->setObjectName("paneAlert");
  box->setWindowModality(Qt::WindowModal);
  box->setWindowTitle(QString::fromStdString(next->title));
  box->add("OK", AlertBox::Role::plain);
  alerting = box;
  alertKind = next->kind;
  connect(box, &QMessageBox::finished, this, [this, box, kind = next->kind] {
    if (alerting == box) {
      alerting = nullptr;
      alertKind.reset();
    }
    box->deleteLater();
    pane.dismissAlert(kind);
    followAlert();
  });
  // Alerts bring the app forward first.
  if (window->isVisible()) window->activateWindow();
  box->open();
}

bool PaneSheets::eventFilter(QObject* object, QEvent* event) {
  // The kind first: a dialog going away still has events (its children
  // leaving) pass through here while it is no longer a QDialog, and reading
  // the pointer as one then is undefined.
  if (event->type() == QEvent::KeyPress && object == showingCode.data()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      doors.setShowingCode(false);
      return true;
    }
  }
  return false;
}
