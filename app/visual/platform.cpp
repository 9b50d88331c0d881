/*
 * Backs the platform seam on the desktop with Qt: the clipboard through one DesktopBoard, plus
 * display scale, colour scheme, image lookup and empty feedback hooks. The board counts changes
 * from its own writes and from the clipboard's dataChanged signal, and it counts only once
 * general() has made it. hold writes a concealed copy, notes the count, and has a timeline clear
 * the clipboard later, unless someone else has changed it since. The scheme functions go by
 * palette lightness and the "theme" setting.
 */
#include "visual/platform.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QSettings>

namespace PlatformPasteboard {

namespace {

class DesktopBoard final : public Board {
 public:
  DesktopBoard() {
    // Every clipboard change, this board's own writes included, raises the count, so one write may
    // be counted twice: once here and once in write or clear.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, QCoreApplication::instance(),
                     [this] { ++changes; });
  }
  std::optional<QString> text() const override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
  }
  void write(const QString& text, bool concealed) override {
    auto* data = new QMimeData();
    data->setText(text);
    if (concealed) data->setData(concealedType, concealedValue);
    QGuiApplication::clipboard()->setMimeData(data);
    ++changes;
  }
  void clear() override {
    QGuiApplication::clipboard()->clear();
    ++changes;
  }
  unsigned long changeCount() const override { return changes; }
  bool holdsConcealed(const QString& text) const override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // All three must hold: there is text, it equals `text`, and the concealed marker is present. A
    // later plain copy of the same text fails the last check.
    return data && data->hasText() && data->text() == text && data->data(concealedType) == concealedValue;
  }

 private:
  unsigned long changes = 0;
};

}  // namespace

Board& general() {
  // Made on the first call and never destroyed, so the dataChanged connection lasts for the whole
  // run.
  static DesktopBoard* board = new DesktopBoard();
  return *board;
}

std::optional<QString> plain(const QMimeData* source) {
  if (!source || !source->hasText()) return std::nullopt;
  return source->text();
}

void copy(const QString& text) { general().write(text, false); }

void copyMarked(const QString& text, const QString& type) {
  // Making the board first connects its change counter, so the dataChanged signal for the write
  // below is counted.
  general();  // so the change is counted
  auto* data = new QMimeData();
  data->setText(text);
  data->setData(type, QByteArray());
  QGuiApplication::clipboard()->setMimeData(data);
}

void hold(const QString& text) { hold(general(), Motion::eventLoop(), text); }

void hold(Board& board, Motion::Timeline& timeline, const QString& text) {
  board.write(text, true);
  const unsigned long noted = board.changeCount();
  // The ticket must outlive this call; the timer owns it through a shared
  // pointer and drops it after firing. Holds may overlap: each checks only
  // its own copy.
  auto ticket = std::make_shared<std::unique_ptr<Motion::Ticket>>();
  *ticket = timeline.after(holds, [&board, noted, text, ticket]() mutable {
    // The desktop clipboard may announce our own write a little late, so a
    // clipboard that still holds exactly our concealed copy counts as
    // unchanged too.
    if (board.changeCount() == noted || board.holdsConcealed(text)) board.clear();
    ticket.reset();
  });
}

}  // namespace PlatformPasteboard

void PlatformFeedback::landed() {}

void PlatformFeedback::impact() {}

double PlatformDisplay::scale() {
  if (auto* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
  return 2;
}

ColorScheme PlatformAppearance::system() {
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
             ? ColorScheme::dark
             : ColorScheme::light;
}

ColorScheme PlatformAppearance::scheme(const QString& themeSetting, ColorScheme system) {
  if (themeSetting == QLatin1String("light")) return ColorScheme::light;
  if (themeSetting == QLatin1String("dark")) return ColorScheme::dark;
  return system;
}

ColorScheme PlatformAppearance::of(const QPalette& palette) {
  // lightness() runs from 0 to 255, so a window colour of lightness 30 reads dark and one of 200
  // reads light.
  return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

std::optional<ColorScheme> PlatformAppearance::systemOver(const QPalette& desktop,
                                                          std::optional<ColorScheme> preferred) {
  // For example, a dark preference over a palette that already reads dark gives none, and so does
  // no preference at all.
  if (!preferred || of(desktop) == *preferred) return std::nullopt;
  return preferred;
}

ColorScheme PlatformAppearance::current() { return scheme(QSettings().value("theme").toString(), system()); }

std::optional<QImage> PlatformImage::loose(const QString& name) {
  // Resources are tried before the program's folder: for "logo" that is ":/images/logo.png", then
  // logo.png beside the executable. A path that exists but fails to load falls through to the next
  // one.
  for (const QString& path : {QStringLiteral(":/images/%1.png").arg(name),
                              QDir(QCoreApplication::applicationDirPath()).filePath(name + ".png")}) {
    if (!QFile::exists(path)) continue;
    QImage image(path);
    if (!image.isNull()) return image;
  }
  return std::nullopt;
}
