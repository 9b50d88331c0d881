#include "shell/settings_window.hpp"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "visual/screen_room.hpp"
#include "visual/theme.hpp"
#include "visual/window_fit.hpp"

SettingsWindow::SettingsWindow(QWidget* content, const QList<QAction*>& commands, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(id);
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = content ? content : new QWidget(this);
  content_->setParent(this);
  layout->addWidget(content_);
  addActions(commands);

  // First placed in the middle of the screen's room.
  setFixedSize(fitted());
  ScreenRoom::place(this, WindowFit::centred(QSizeF(size()), QRectF(ScreenRoom::of(this))).toRect());
}

// Asked of the content, which may scroll inside and so tell its own needs.
QSize SettingsWindow::fitted() const { return ScreenRoom::fitted(content_); }

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once the content's layouts have run for the open window.
  QTimer::singleShot(0, this, [this] { resized(); });
}

bool SettingsWindow::event(QEvent* event) {
  const bool taken = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest && isVisible()) resized();
  return taken;
}

void SettingsWindow::resized() {
  // The top edge stays where it is unless the room moves it.
  ScreenRoom::place(this, QRect(geometry().topLeft(), fitted()));
}
