/*
 * CopyConfirmation writes a text to a pasteboard, runs the feedback and turns copied on, then
 * schedules clearing it through a task keyed by the press count. The shown tween eases toward 1 or
 * 0, and widgets read it at paint time through level and moving. CopyDiscFace and CopyCardLook
 * turn copied into words, symbols and colours, and CopyCardLook::layout works out where the card's
 * parts go.
 */
#include "controls/copy_confirmation.hpp"
#include "visual/balanced_lines.hpp"
#include "visual/symbol_names.hpp"

#include <QFontMetricsF>

#include <algorithm>

// Each empty part of outside falls back. A null board stays null and is resolved at each press;
// the timeline becomes the event loop's. The clearing task is bound to *time, so time is declared
// and set before it.
CopyConfirmation::CopyConfirmation(Outside outside, std::function<void()> changed)
    : board(outside.board),
      time(outside.timeline ? outside.timeline : &Motion::eventLoop()),
      feedback(outside.feedback ? std::move(outside.feedback) : std::function<void()>(PlatformFeedback::landed)),
      changed(std::move(changed)),
      clearing(*time) {}

void CopyConfirmation::press(const QString& text, bool concealed) {
  PlatformPasteboard::Board& target = board ? *board : PlatformPasteboard::general();
  if (concealed) {
    PlatformPasteboard::hold(target, *time, text);
  } else {
    target.write(text, false);
  }
  // On a repeat press while already copied, setCopied returns early: the tween is not restarted
  // and changed does not run again.
  setCopied(true);
  ++count;
  feedback();
  // Each run replaces the previous press's pending wait, so presses at 0 s and 1.5 s clear
  // "Copied" at 3.5 s.
  clearing.run(count, [this](Motion::Step step) {
    if (!isCopied) return;
    step.wait(shows, [this] { setCopied(false); });
  });
}

void CopyConfirmation::setCopied(bool copied) {
  // Setting the same value is a no-op: no new tween, no callback.
  if (copied == isCopied) return;
  isCopied = copied;
  shown.set(copied ? 1 : 0, time->now(), Motion::Curve::easeOut(fade));
  if (changed) changed();
}

CopyDiscFace CopyDiscFace::of(bool copied, const QString& label) {
  // The copied face ignores the label and is filled.
  if (copied) return {Symbols::checkmark, QStringLiteral("Copied"), true};
  return {Symbols::docOnDoc, label, false};
}

CopyCardLook CopyCardLook::of(bool copied, ColorScheme scheme) {
  if (copied) {
    return {QStringLiteral("Copied"), QStringLiteral("Copied"), Symbols::checkmarkCircleFill, Theme::go(scheme)};
  }
  return {PlatformWords::press + QStringLiteral(" to copy the link"), QStringLiteral("Copy the link"),
          Symbols::docOnDoc, Theme::accent(scheme)};
}

CopyCardLook::Layout CopyCardLook::layout(double width, const QString& title, const QString& says,
                                          const QFont& titleFont, const QFont& saysFont) {
  Layout out;
  // The text column spans 16+28+12 = 56 on the left to width−54 on the right. At width 360 that is
  // 250 wide; at least 1 so a very narrow card still lays out.
  const double textLeft = padH + leadFrame + spacing;
  const double textRight = width - padH - trailGlyph - spacing - spacerMin;
  const double textWidth = std::max(1.0, textRight - textLeft);
  const QFontMetricsF titleMetrics(titleFont);
  const double titleHeight = titleMetrics.height();
  double saysHeight = 0;
  if (!says.isEmpty()) {
    // Laid as the card draws it, so its height holds every line.
    const BalancedLines lines(says, saysFont, textWidth);
    saysHeight = lines.height();
    out.saysLines = lines.lines();
  }
  // The title gap counts only when there is a note below the title.
  const double column = titleHeight + (says.isEmpty() ? 0 : titleGap + saysHeight);
  // The glyphs set a floor: a 20-high title alone gives an inner height of 22 and a card 50 high.
  const double inner = std::max({column, leadGlyph, trailGlyph});
  out.height = inner + 2 * padV;
  const double mid = out.height / 2;
  const double top = mid - column / 2;
  out.lead = QRectF(padH, mid - leadFrame / 2, leadFrame, leadFrame);
  // The title box hugs its own words, one point wider than their advance, but never wider than the
  // column.
  out.title = QRectF(textLeft, top, std::min(textWidth, titleMetrics.horizontalAdvance(title) + 1), titleHeight);
  out.says = QRectF(textLeft, top + titleHeight + titleGap, textWidth, saysHeight);
  out.trail = QRectF(width - padH - trailGlyph, mid - trailGlyph / 2, trailGlyph, trailGlyph);
  return out;
}
