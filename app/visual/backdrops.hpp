#pragma once
// The two full-bleed backdrops: Ground (gradient, pipe background blurred
// while the page waits, content on top) and SheetGlass (a blurred glass
// under a ground-coloured tint, opaque under Reduce Transparency).

#include "visual/animation.hpp"
#include "visual/rest.hpp"
#include "visual/pipe_views.hpp"
#include "visual/themed.hpp"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Repaints a widget every frame while `busy` says something moves, and
// stops by itself when nothing does. Views call kick() when they start an
// animation. While it ticks, the view is not at rest (visual/rest.hpp),
// but for what moves for as long as it is wanted: `ends`, where given,
// says whether what moves now ends by itself.
class FrameClock : public QObject {
  Q_OBJECT
 public:
  FrameClock(QWidget* view, std::function<bool()> busy, std::function<bool()> ends = {});
  ~FrameClock() override;
  void kick();

 private:
  void stop();
  void follow();

  QPointer<QWidget> view;
  std::function<bool()> busy;
  std::function<bool()> ends;
  QTimer timer;
  Rest::Underway moving;
};

namespace GroundLook {
// Blur of the pipes while waiting, and its animation.
inline constexpr double blurEase = 0.45;

// The waiting blur of a Ground: 0 ↔ Theme::groundBlur with an ease-out of
// 0.45 s on every change of `waiting`.
class Blur {
 public:
  explicit Blur(bool waiting = false) : tween(waiting ? Theme::groundBlur : 0), on(waiting) {}
  void setWaiting(bool waiting, double now);
  bool waiting() const { return on; }
  double radius(double now) const { return tween.value(now); }
  bool running(double now) const { return tween.running(now); }

 private:
  Motion::Tween tween;
  bool on;
};

// Paints the gradient and the pipes (blurred by `blur`) over `size`.
void paint(QPainter& painter, QSizeF size, const Themed& themed, const PipeGround::Fade& fade, double blur, double now);
}  // namespace GroundLook

// The backdrop of the main window's pages. Content goes in as child
// widgets (give it a layout); the accent colour of its palette follows the
// scheme.
class Ground : public QWidget {
  Q_OBJECT
 public:
  explicit Ground(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop(),
                  PipeSeed& seed = PipeSeed::shared());
  void setWaiting(bool waiting);
  // Cross-fades once shown; before that the scheme is taken as it stands.
  void setScheme(ColorScheme scheme);
  ColorScheme scheme() const { return themed.scheme(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool busy() const;
  Motion::Timeline& timeline;
  // The settled picture, kept while nothing moves: children repaint over
  // the ground often, and the halos and the blur are costly.
  QImage still;
  struct StillKey {
    QSize size;
    qreal scale;
    std::uint32_t seed;
    ColorScheme scheme;
    double blur;
    bool operator==(const StillKey&) const = default;
  };
  std::optional<StillKey> stillKey;
  Themed themed;
  PipeGround::Fade fade;
  GroundLook::Blur blur;
  FrameClock frames;
};

// The tint and fill of a sheet's backdrop.
struct SheetGlass {
  // Opacity of the ground-coloured tint over the glass.
  static constexpr double strength = 0.82;
  // Blur of what lies behind the glass.
  static constexpr double blurRadius = 24;

  // The tint over the glass: ground at `strength`, or opaque when plain.
  static QColor tint(ColorScheme scheme, bool plain);
  // Paints the backdrop over `rect`: unless plain, `behind` (what lies
  // under the sheet, same logical size) blurred, then the tint.
  static void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme, bool plain, const QImage& behind);
};
