#include "shell/settings_window.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "visual/theme.hpp"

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

  setFixedSize(sizeHint());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void SettingsWindow::resized() {
  const QSize wanted = sizeHint();
  const QRect old = geometry();
  // The top edge stays where it is; only width and height change.
  setFixedSize(wanted);
  setGeometry(QRect(old.topLeft(), wanted));
}
