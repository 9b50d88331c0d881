#pragma once
// The seam over the desktop: clipboard, appearance, display scale, click
// target sizes, feedback, images and the words for pressing. Views reach
// the platform only through here.

#include "visual/animation.hpp"
#include "visual/theme.hpp"
#include "visual/symbol_names.hpp"

#include <QImage>
#include <QObject>
#include <QPalette>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;

namespace PlatformPasteboard {

// How long a concealed copy stays before it is cleared.
inline constexpr double holds = 120;

// The MIME type and value that mark a copy as a secret, so clipboard
// managers and history tools do not record it.
inline constexpr const char* concealedType = "x-kde-passwordManagerHint";
inline constexpr const char* concealedValue = "secret";

// A clipboard. The app's is the desktop's; tests use one in memory.
class Board {
 public:
  virtual ~Board() = default;
  // The plain text on the clipboard, or none when it holds no text.
  virtual std::optional<QString> text() const = 0;
  // Replaces the whole content with `text`, marked concealed or not.
  virtual void write(const QString& text, bool concealed) = 0;
  virtual void clear() = 0;
  // Counts every change of the content, by this app or another.
  virtual unsigned long changeCount() const = 0;
  // True while the content is exactly a concealed copy of `text`.
  virtual bool holdsConcealed(const QString& text) const = 0;
};

// The desktop clipboard (QClipboard), made on first use.
Board& general();

// The plain text a paste or a drop carries, none when it has no text. Only
// the plain form is read: rich, HTML and Markdown forms never reach a text
// document, whose readers of them have crashed on desktop clipboards.
std::optional<QString> plain(const QMimeData* source);
// Clears the clipboard, then writes `text` as plain text.
void copy(const QString& text);
// Clears the clipboard, then writes `text` as plain text and an empty value
// under the MIME type `type`, which tells this app's own readers what kind
// of copy it is.
void copyMarked(const QString& text, const QString& type);
// Copies a secret that must not linger: written concealed, and cleared
// after `holds` seconds unless the clipboard has changed since. Returns at
// once.
void hold(const QString& text);
// The same on a given clipboard and timeline.
void hold(Board& board, Motion::Timeline& timeline, const QString& text);

}  // namespace PlatformPasteboard

namespace PlatformWords {
// The verb for pressing, placed before endings such as " to copy the link".
inline const QString press = QStringLiteral("Click");
inline const QString pressSymbol = Symbols::cursorarrowClick;
}  // namespace PlatformWords

// Sizes of small click targets, in logical pixels.
namespace PlatformTouch {
inline constexpr double glyph = 15;
inline constexpr double gap = 12;
inline constexpr double disc = 34;
inline constexpr double hit = 34;
inline constexpr double pinned = 34;
inline constexpr double head = 40;
inline constexpr double headGlyph = 17;
}  // namespace PlatformTouch

namespace PlatformFeedback {
// The feedback when something lands (a copy is made); desktops have no
// haptics, so nothing happens.
void landed();
// The feedback of a firm tap (new words drawn); none on desktops either.
void impact();
}  // namespace PlatformFeedback

namespace PlatformDisplay {
// The device pixel ratio of the primary screen, or 2 without one.
double scale();
}  // namespace PlatformDisplay

namespace PlatformAppearance {
// The scheme of the desktop: dark when the application palette's window
// colour is darker than its text, else light.
ColorScheme system();
// The scheme for the "theme" setting: "light", "dark", anything else
// ("system", unset) follows `system`.
ColorScheme scheme(const QString& themeSetting, ColorScheme system);
// The "theme" setting read from the app's settings.
ColorScheme current();
// The scheme a widget's palette is worn in: dark when its window colour is
// dark. Widgets follow a change of theme through it.
ColorScheme of(const QPalette& palette);
// The scheme the System theme puts over the desktop's palette: the
// desktop's preferred scheme where the palette is not already of it (Qt
// 6.4 builds its palette without the desktop's dark preference); none
// where the desktop states no preference or the palette already wears it.
std::optional<ColorScheme> systemOver(const QPalette& desktop, std::optional<ColorScheme> preferred);
}  // namespace PlatformAppearance

namespace PlatformImage {
// The named image from the app's resources (":/images/<name>.png"), else a
// "<name>.png" beside the program; none when neither exists or loads.
std::optional<QImage> loose(const QString& name);
}  // namespace PlatformImage
