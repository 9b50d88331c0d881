#include "controls/alert_box.hpp"

#include "controls/fitted_labels.hpp"
#include "controls/small_views.hpp"
#include "visual/plate.hpp"
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"
#include "visual/theme.hpp"
#include "visual/window_sheet.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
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

static_assert(corner == SheetPlace::corner);

}  // namespace AlertLayout

namespace {

QLabel* titleLabel(QMessageBox& box) { return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }
QLabel* informativeLabel(QMessageBox& box) {
  return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

}  // namespace

AlertBox::AlertBox(const QString& title, const QString& informative, QWidget* parent) : QMessageBox(parent) {
  // A box of the app's own: its round corners, not the desktop's frame.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setTextFormat(Qt::PlainText);
  setText(title);
  informative_ = new WrappedLabel(this);
  informative_->setBalanced(true);
  informative_->setObjectName(QStringLiteral("alertInformative"));
  informative_->setTextFormat(Qt::PlainText);
  informative_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  informative_->hide();
  setInformative(informative);
  if (QLabel* label = titleLabel(*this)) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  lay();
}

void AlertBox::setInformative(const QString& informative) {
  setInformativeText(informative);
  informative_->setText(informative);
  // The informative label guesses its format on its own; words that look
  // like markup must still show as they are.
  if (QLabel* label = informativeLabel(*this)) {
    label->setTextFormat(Qt::PlainText);
    informative_->setFont(label->font());
  }
  lay();
}

void AlertBox::lay() {
  // The platform's alerts show the app's mark where a stock box shows a
  // sign; drawn for the screen the box stands on.
  const double scale = screen() ? screen()->devicePixelRatio() : devicePixelRatioF();
  if (scale != markScale_) {
    markScale_ = scale;
    setIconPixmap(Mark::picture(AlertLayout::markSide, scale));
  }
  // The stock text wraps greedily and may leave a word alone on its last
  // line: the balanced lines stand in its place (the box lays its parts
  // out anew now and then, the stock text among them).
  QLabel* stock = informativeLabel(*this);
  if (stock && layout() && layout()->indexOf(stock) >= 0) {
    delete layout()->replaceWidget(stock, informative_);
    stock->hide();
  }
  // Room inside the round corners, so the mark keeps clear of their turn.
  if (layout()) layout()->setContentsMargins(AlertLayout::inset);
  informative_->setVisible(!informative_->text().isEmpty() && layout() && layout()->indexOf(informative_) >= 0);
  fitWidth();
}

QPushButton* AlertBox::add(const QString& title, Role role) {
  // One role for the plain buttons keeps them in the order given.
  const ButtonRole qtRole = role == Role::cancel        ? QMessageBox::RejectRole
                            : role == Role::destructive ? QMessageBox::DestructiveRole
                                                        : QMessageBox::ActionRole;
  QPushButton* button = addButton(title, qtRole);
  // The alert is its buttons' question: each stays in sight.
  Scrolling::markMainAction(button);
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
  for (QLabel* label : {titleLabel(*this), informativeLabel(*this), static_cast<QLabel*>(informative_)})
    if (label) {
      label->setWordWrap(true);
      label->setMinimumWidth(width);
    }
}

void AlertBox::showEvent(QShowEvent* event) {
  // Before the box sizes itself on show, which it does from its labels'
  // least widths.
  lay();
  if (QPushButton* chosen = defaultButton()) chosen->setFocus();
  QMessageBox::showEvent(event);
}

QPainterPath AlertBox::outline() const { return continuousRoundedRect(QRectF(rect()), AlertLayout::corner); }

void AlertBox::resizeEvent(QResizeEvent* event) {
  QMessageBox::resizeEvent(event);
  // Past its round corners the window is not there at all.
  setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void AlertBox::paintEvent(QPaintEvent* event) {
  QMessageBox::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Theme::alertEdge(PlatformAppearance::of(palette())), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AlertLayout::corner - 0.5));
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
