#pragma once
// Small views several screens share: the app mark and the word rule.

#include "visual/shade.hpp"
#include "visual/theme.hpp"

#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>


// The app's icon in a rounded square, with the scheme's drop shadow.
class Mark : public QWidget {
  Q_OBJECT

 public:
  // The reference size, 104, shadowed.
  explicit Mark(QWidget* parent = nullptr);
  Mark(double size, bool shadowed, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  double size() const { return side; }
  bool shadowed() const { return hasShadow; }

  // The artwork, the image named "appicon", loaded once on first use; an
  // empty image when it cannot be loaded (not retried).
  static const QImage& art();

  // The square the icon fills: the whole widget. Its shadow is drawn by a
  // sibling just under it, MarkLook::margin wider on every side, so the
  // shadow takes no room in the layout.
  QRectF square() const;
  // The sibling that draws the shadow, once the mark has a parent.
  const QWidget* shade() const { return shade_.data(); }
  // The square's outline, with its scaled corner radius.
  QPainterPath outline() const;
  // The mark alone, `size` square without its shadow, drawn at `scale`
  // device pixels a point: for a place that shows a picture rather than a
  // widget (an alert's icon).
  static QPixmap picture(double size, double scale);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void placeShade();
  // The artwork clipped to the rounded square of side `size` at the origin.
  static void paintArt(QPainter& painter, double size);
  ColorScheme drawnIn = ColorScheme::light;
  double side;
  bool hasShadow;
  QPointer<Shade> shade_;
};

// A horizontal hairline with a word in its middle ("OR", "PASSPHRASE").
// Accessibility reads it as one element, the word.
class Rule : public QWidget {
  Q_OBJECT

 public:
  explicit Rule(const QString& word, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  const QString& word() const { return text; }
  // The word's font: meta with 0.6 of letter tracking.
  static QFont font();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QSizeF wordSize() const;

  ColorScheme drawnIn = ColorScheme::light;
  QString text;
};
