#include "shell/settings_window.hpp"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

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

  setFixedSize(fitted());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

QSize SettingsWindow::fitted() const { return WindowFit::fitted(this); }

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once the content's layouts have run for the open window.
  QTimer::singleShot(0, this, [this] {
    if (fitted() != size()) resized();
  });
}

bool SettingsWindow::event(QEvent* event) {
  const bool taken = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest && isVisible() && fitted() != size()) resized();
  return taken;
}

void SettingsWindow::resized() {
  const QSize wanted = fitted();
  const QRect old = geometry();
  // The top edge stays where it is; only width and height change.
  setFixedSize(wanted);
  setGeometry(QRect(old.topLeft(), wanted));
}
