#include "rest_wait.hpp"

#include "screen_checks.hpp"
#include "visual/rest.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace Screens {

namespace {

// Counts what shows the views still on their way to rest, delivered while
// it watches: a layout request, a call put off to a later turn, a widget
// moved, resized, shown or hidden by what either set off. What Qt posts to
// itself on a busy machine (a repaint of a sparkle that goes on, the
// deletion of a timer let go) says nothing of the views' places, and comes
// again and again.
class Stirs final : public QObject {
 public:
  Stirs() { qApp->installEventFilter(this); }
  ~Stirs() override { qApp->removeEventFilter(this); }
  int count = 0;
  QPointer<QObject> last;
  QEvent::Type lastType = QEvent::None;

 protected:
  bool eventFilter(QObject* to, QEvent* event) override {
    switch (event->type()) {
      case QEvent::LayoutRequest:
      case QEvent::MetaCall:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        ++count;
        last = to;
        lastType = event->type();
        break;
      default: break;
    }
    return false;
  }
};

// What is under way now, each named once.
QStringList underway() {
  QStringList names;
  for (const Rest::Moving& each : Rest::moving()) {
    const QString named = each.mover ? nameOf(each.mover) : each.what ? QString::fromUtf8(each.what) : nameOf(nullptr);
    if (!names.contains(named)) names << named;
  }
  return names;
}

}  // namespace

QString nameOf(const QObject* object) {
  if (!object) return QStringLiteral("something gone since");
  if (object->isWidgetType()) return describe(static_cast<const QWidget*>(object));
  QString named = QString::fromLatin1(object->metaObject()->className());
  if (!object->objectName().isEmpty()) named += QStringLiteral("#") + object->objectName();
  return named;
}

bool comeToRest(int limitMs, QStringList* moving) {
  QElapsedTimer timer;
  timer.start();
  // Wakes the wait while a motion runs on timers of its own, to look again.
  QTimer beat;
  beat.start(20);
  Stirs stirs;
  for (;;) {
    if (Rest::moving().empty()) {
      // The timers now due and the answers come first; then everything
      // posted by then is delivered: where that is nothing, and no motion
      // has started since, nothing is on its way.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      stirs.count = 0;
      QCoreApplication::sendPostedEvents();
      if (stirs.count == 0 && Rest::moving().empty()) return true;
    }
    if (timer.elapsed() > limitMs) {
      if (moving) {
        *moving = underway();
        if (moving->isEmpty() && stirs.count > 0)
          *moving << QStringLiteral("events of type %1 to %2 again and again")
                         .arg(int(stirs.lastType))
                         .arg(nameOf(stirs.last));
      }
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace Screens
