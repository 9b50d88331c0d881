#pragma once
// What the two copy buttons share: the press that puts a text on the
// clipboard, the feedback, and the "Copied" confirmation that lasts until
// two seconds after the last press. Plain state; the widgets in
// copy_buttons.hpp draw it.

#include "visual/animation.hpp"
#include "visual/platform.hpp"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

// Where a copy press goes. Left empty: the desktop clipboard, the event
// loop and PlatformFeedback::landed.
struct CopyOutside {
  PlatformPasteboard::Board* board = nullptr;
  Motion::Timeline* timeline = nullptr;
  std::function<void()> feedback;
};

class CopyConfirmation {
 public:
  // How long "Copied" stays after the last press, and the ease-out of its
  // coming and going, in seconds.
  static constexpr double shows = 2;
  static constexpr double fade = 0.15;

  using Outside = CopyOutside;

  // `changed` runs after every change of `copied`.
  explicit CopyConfirmation(Outside outside = {}, std::function<void()> changed = {});
  CopyConfirmation(const CopyConfirmation&) = delete;
  CopyConfirmation& operator=(const CopyConfirmation&) = delete;

  // Copies `text`: a concealed copy is held (marked secret and cleared
  // after PlatformPasteboard::holds unless the clipboard changed since), a
  // plain one just written. Then confirms, restarting the two seconds.
  void press(const QString& text, bool concealed);

  bool copied() const { return isCopied; }
  // Presses since the confirmation was made; never reset.
  int copies() const { return count; }
  // How far the look stands toward "Copied" at `now`: 0 idle, 1 copied.
  double level(double now) const { return shown.value(now); }
  bool moving(double now) const { return shown.running(now); }
  Motion::Timeline& timeline() const { return *time; }

 private:
  void setCopied(bool copied);

  PlatformPasteboard::Board* board;
  Motion::Timeline* time;
  std::function<void()> feedback;
  std::function<void()> changed;
  bool isCopied = false;
  int count = 0;
  Motion::Tween shown;
  // Keyed by the press count, so each press replaces the wait of the one
  // before and "Copied" never flickers off in between.
  Motion::KeyedTask<int> clearing;
};

// The round copy button's face.
struct CopyDiscFace {
  QString symbol;
  QString label;
  bool filled = false;

  static CopyDiscFace of(bool copied, const QString& label);
};

// The copy card's words, symbols and arithmetic.
struct CopyCardLook {
  static constexpr double spacing = 12;
  static constexpr double titleGap = 2;
  static constexpr double spacerMin = 8;
  static constexpr double padH = 16;
  static constexpr double padV = 14;
  static constexpr double leadFrame = 28;
  static constexpr double leadGlyph = 22;
  static constexpr double trailGlyph = 18;

  QString title;
  QString accessible;
  QString lead;
  QColor leadColour;

  static CopyCardLook of(bool copied, ColorScheme scheme);
  static inline const QString trail = PlatformWords::pressSymbol;

  // Where everything goes in a card `width` wide, `says` wrapping onto as
  // many balanced lines as it needs (a hyphenated word kept whole).
  struct Layout {
    QRectF lead;
    QRectF title;
    QRectF says;
    QRectF trail;
    double height = 0;
    // The lines of `says` as they show.
    QStringList saysLines;
  };
  static Layout layout(double width, const QString& title, const QString& says, const QFont& titleFont,
                       const QFont& saysFont);
};
