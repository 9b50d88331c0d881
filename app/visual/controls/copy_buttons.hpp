#pragma once
// The two copy buttons: CopyDisc, a round button that copies a text worked
// out at the press, and CopyCard, a full-width card that copies a link.
// Both confirm with "Copied" until two seconds after the last press.

#include "controls/copy_confirmation.hpp"
#include "controls/buttons.hpp"

#include <QAbstractButton>

#include <functional>

class CopyDisc : public RoundIcon {
  Q_OBJECT

 public:
  // `text` runs at each press; `concealed` copies hold the clipboard as a
  // secret (a whole config with its private key is one).
  CopyDisc(std::function<QString()> text, const QString& label = QStringLiteral("Copy"), bool concealed = false,
           QWidget* parent = nullptr, CopyConfirmation::Outside outside = {});

  // The label while not confirming ("Copy this file", "Copy the far side's
  // file" as the sheet's side changes).
  void setLabel(const QString& label);
  const CopyConfirmation& confirmation() const { return state; }

 private:
  void refresh();

  std::function<QString()> text;
  QString label;
  bool concealed;
  CopyConfirmation state;
};

class CopyCard : public QAbstractButton {
  Q_OBJECT

 public:
  CopyCard(const QString& link, const QString& says, bool secret = false, QWidget* parent = nullptr,
           CopyConfirmation::Outside outside = {});

  void setScheme(ColorScheme scheme);
  const CopyConfirmation& confirmation() const { return state; }
  CopyCardLook look() const { return CopyCardLook::of(state.copied(), drawnIn); }

  // Where its parts lie at its width now.
  CopyCardLook::Layout placed() const { return laid(width()); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  // The whole card takes presses, gaps included.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  CopyCardLook::Layout laid(double width) const;

  QString link;
  QString says;
  bool secret;
  ColorScheme drawnIn = ColorScheme::light;
  CopyConfirmation state;
  class QTimer* frames;
};
