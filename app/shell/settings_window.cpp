#include "shell/settings_window.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "visual/theme.hpp"

SettingsWindow::SettingsWindow(const QList<QAction*>& commands, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(id);
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = new QLabel(tr("Settings"), this);
  content_->setFont(Theme::title());
  content_->setContentsMargins(60, 40, 60, 40);
  static_cast<QLabel*>(content_)->setAlignment(Qt::AlignCenter);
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
