#pragma once
// A text as a QR code on a white rounded panel, with the app's mark over
// its centre. The modules are made once, when the square is built.

#include "passphrase/code_square_look.hpp"
#include "visual/theme.hpp"

#include <QString>
#include <QWidget>

#include <optional>

class CodeSquare : public QWidget {
  Q_OBJECT

 public:
  static constexpr double defaultSide = 260;
  static constexpr double radius = 10;
  static constexpr double edgeWidth = 1;
  static constexpr double markEdgeWidth = 1.5;
  // The mark's art over the mark's side: its tile field fills the mark.
  static constexpr double markArtZoom = 4.0 / 3.0;

  // `scale` is the screen's device pixel ratio the geometry is worked out
  // in: PlatformDisplay::scale unless given.
  explicit CodeSquare(const QString& link, double side = defaultSide, QWidget* parent = nullptr,
                      std::optional<double> scale = std::nullopt);

  void setScheme(ColorScheme scheme);
  // The side the square takes: the panel's floored side when a code was
  // made, `side` itself when none could be.
  double panel() const;
  // Modules on a side, 0 when no code could be made.
  int modules() const { return code ? code->count : 0; }
  const std::optional<CodeLaid>& laid() const { return geometry; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<CodeModules> code;
  std::optional<CodeLaid> geometry;
  double side;
  ColorScheme drawnIn = ColorScheme::light;
};
