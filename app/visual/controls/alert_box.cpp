#include "controls/alert_box.hpp"

#include "visual/platform.hpp"
#include "visual/theme.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace AlertLayout {

int textWidth(double averageCharacter, int screenWidth) {
  constexpr double sentence = 50;  // characters on one line
  constexpr int narrowest = 280;
  constexpr int widest = 440;
  // The box's margins and the screen's edges keep some room of their own.
  constexpr int aside = 120;
  const int wanted = std::clamp(int(std::lround(averageCharacter * sentence)), narrowest, widest);
  return std::max(1, std::min(wanted, screenWidth - aside));
}

}  // namespace AlertLayout

namespace {

QLabel* titleLabel(QMessageBox& box) { return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }
QLabel* informativeLabel(QMessageBox& box) {
  return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

}  // namespace

AlertBox::AlertBox(const QString& title, const QString& informative, QWidget* parent) : QMessageBox(parent) {
  setIcon(QMessageBox::NoIcon);
  setTextFormat(Qt::PlainText);
  setText(title);
  setInformative(informative);
  if (QLabel* label = titleLabel(*this)) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
}

void AlertBox::setInformative(const QString& informative) {
  setInformativeText(informative);
  // The informative label guesses its format on its own; words that look
  // like markup must still show as they are.
  if (QLabel* label = informativeLabel(*this)) label->setTextFormat(Qt::PlainText);
  if (isVisible()) fitWidth();
}

QPushButton* AlertBox::add(const QString& title, Role role) {
  // One role for the plain buttons keeps them in the order given.
  const ButtonRole qtRole = role == Role::cancel        ? QMessageBox::RejectRole
                            : role == Role::destructive ? QMessageBox::DestructiveRole
                                                        : QMessageBox::ActionRole;
  QPushButton* button = addButton(title, qtRole);
  if (!first_) first_ = button;
  if (role == Role::cancel && !cancel_) cancel_ = button;
  if (role == Role::destructive) {
    destructive_.push_back(button);
    tintDestructive();
  }
  chooseDefault();
  return button;
}

void AlertBox::tintDestructive() {
  const QColor words = Theme::destructive(PlatformAppearance::of(palette()));
  for (QPushButton* button : destructive_) {
    QPalette tinted = button->palette();
    // Disabled, it greys as any button does.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) tinted.setColor(group, QPalette::ButtonText, words);
    button->setPalette(tinted);
  }
}

void AlertBox::chooseDefault() {
  QPushButton* chosen = !destructive_.empty() && cancel_ ? cancel_ : first_;
  // The other buttons must not take the default over when they get the
  // focus: Return presses the chosen one until the user moves to another.
  for (QAbstractButton* button : buttons())
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(push == chosen);
  if (chosen) setDefaultButton(chosen);
}

void AlertBox::fitWidth() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  const int width = AlertLayout::textWidth(fontMetrics().averageCharWidth(), screenWidth);
  for (QLabel* label : {titleLabel(*this), informativeLabel(*this)})
    if (label) {
      label->setWordWrap(true);
      label->setMinimumWidth(width);
    }
}

void AlertBox::showEvent(QShowEvent* event) {
  // Before the box sizes itself on show, which it does from its labels'
  // least widths.
  fitWidth();
  if (QPushButton* chosen = defaultButton()) chosen->setFocus();
  QMessageBox::showEvent(event);
}

void AlertBox::paintEvent(QPaintEvent* event) {
  QMessageBox::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(Theme::alertEdge(PlatformAppearance::of(palette())), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void AlertBox::changeEvent(QEvent* event) {
  QMessageBox::changeEvent(event);
  // The app wears another theme: the buttons' words and the edge follow.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    tintDestructive();
    update();
  }
}

void AlertBox::raiseShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* alert = qobject_cast<AlertBox*>(widget);
    if (!alert || !alert->isVisible()) continue;
    alert->raise();
    alert->activateWindow();
  }
}
