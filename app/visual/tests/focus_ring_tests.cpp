// The keyboard focus ring: shown around a button the keyboard reached, in
// the accent, and Return presses that button.

#include "visual/focus_ring.hpp"
#include "visual/tile_button.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

TEST(FocusRing, RingsTheButtonTheKeyboardReachedAndReturnPressesIt) {
  qtApp();
  FocusRing ring([] { return ColorScheme::dark; });
  Motion::SteppedTimeline timeline;
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(12);
  auto* field = new QLineEdit(&window);
  auto* first = new TileButton("One", {}, &window, timeline);
  auto* second = new TileButton("Two", {}, &window, timeline);
  auto* hidden = new TileButton("Hidden", {}, &window, timeline);
  for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(first), static_cast<QWidget*>(hidden),
                     static_cast<QWidget*>(second)})
    row->addWidget(w);
  hidden->hide();
  int pressed = 0;
  QObject::connect(second, &QAbstractButton::clicked, [&] { ++pressed; });
  window.resize(520, 140);
  window.show();
  QApplication::setActiveWindow(&window);

  field->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(ring.ringed(), nullptr) << "a text field keeps its own caret";
  EXPECT_FALSE(FocusRing::rings(field));
  const auto tab = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  };
  tab();
  EXPECT_EQ(QApplication::focusWidget(), first);
  EXPECT_EQ(ring.ringed(), first);
  tab();
  EXPECT_EQ(QApplication::focusWidget(), second) << "Tab skips the hidden tile";
  ASSERT_EQ(ring.ringed(), second);
  ASSERT_NE(ring.overlay(), nullptr);
  EXPECT_TRUE(ring.overlay()->isVisible());
  EXPECT_TRUE(ring.overlay()->geometry().contains(second->geometry().adjusted(-2, -2, 2, 2)));

  // The ring's own pixels are the accent, just outside the tile's edge.
  const QImage picture = window.grab().toImage();
  const QColor accent = Theme::accent(ColorScheme::dark);
  int nearest = 1000;
  for (int above = 1; above <= 5; ++above) {
    const QPoint at(second->geometry().center().x(), second->geometry().top() - above);
    const QColor seen = picture.pixelColor(at * picture.devicePixelRatio());
    nearest = std::min(nearest, std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) +
                                    std::abs(seen.blue() - accent.blue()));
  }
  EXPECT_LT(nearest, 40);

  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(second, &enter);
  EXPECT_EQ(pressed, 1);

  // A click gives no ring.
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), first->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(first, &click);
  first->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(ring.ringed(), nullptr);
  EXPECT_FALSE(ring.overlay()->isVisible());
}

// A window opened (by a key or not) rings nothing and leaves no button
// holding the focus unseen; a click presses a button without taking the
// focus; focus given back after another window (an alert) was in front
// wears the ring again when it wore it before.
TEST(FocusRing, OnlyTheKeyboardsFocusAndAlwaysItsOwnRing) {
  qtApp();
  FocusRing ring([] { return ColorScheme::light; });
  Motion::SteppedTimeline timeline;
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* row = new QHBoxLayout(&window);
  auto* system = new TileButton("System", {}, &window, timeline);
  auto* light = new TileButton("Light", {}, &window, timeline);
  row->addWidget(system);
  row->addWidget(light);
  window.resize(400, 120);
  QKeyEvent shortcut(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier);
  QApplication::sendEvent(&window, &shortcut);  // opened from the keyboard
  window.show();
  QApplication::setActiveWindow(&window);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(ring.ringed(), nullptr) << "the first tile is not the chosen one";
  EXPECT_FALSE(system->hasFocus()) << "nor does it hold the focus unseen";
  EXPECT_FALSE(light->hasFocus());

  const auto click = [](QWidget* on) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(10, 10), on->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(on, &event);
    }
  };
  click(light);
  EXPECT_FALSE(light->hasFocus()) << "a click presses without taking the focus";
  EXPECT_EQ(ring.ringed(), nullptr);

  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &window, &tab);
  ASSERT_TRUE(system->hasFocus());
  EXPECT_EQ(ring.ringed(), system);

  // An alert comes and goes; the focus comes back to the tile, ringed.
  QWidget alert;
  alert.setAttribute(Qt::WA_DontShowOnScreen);
  auto* ok = new TileButton("OK", {}, &alert, timeline);
  (new QHBoxLayout(&alert))->addWidget(ok);
  alert.show();
  QApplication::setActiveWindow(&alert);
  QCoreApplication::processEvents();
  click(ok);
  alert.hide();
  QApplication::setActiveWindow(&window);
  QCoreApplication::processEvents();
  EXPECT_TRUE(system->hasFocus());
  EXPECT_EQ(ring.ringed(), system) << "focus given back wears its ring";
}

}  // namespace
