// bramblecot-icons ART NAME DIR SIZE...: the app's artwork as a desktop's
// icon theme wants it. For each SIZE it writes DIR/SIZExSIZE/apps/NAME.png:
// the artwork scaled down and clipped to the rounded square the app shows
// its mark in, transparent outside it. Run by the build; exits non-zero,
// with a line on standard error, when the artwork cannot be read or a file
// cannot be written.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "visual/controls/looks.hpp"
#include "visual/plate.hpp"

namespace {

// Large enough for any icon a desktop asks for; a typo such as 5120 fails.
constexpr int largest = 1024;

QImage icon(const QImage& art, int size) {
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  // Scaled on its own first: a painter's smooth transform samples, and at a
  // thirty-second of the size it would drop most of the tiles' edges.
  const QImage scaled = art.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, size, size);
  painter.setClipPath(continuousRoundedRect(square, MarkLook::radius(size)));
  painter.drawImage(QPointF(0, 0), scaled);
  painter.end();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: bramblecot-icons ART NAME DIR SIZE...\n", stderr);
    return 2;
  }
  const QString artPath = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  const QDir dir(QString::fromLocal8Bit(argv[3]));
  const QImage art(artPath);
  if (art.isNull()) {
    std::fprintf(stderr, "bramblecot-icons: %s is not a picture\n", argv[1]);
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    const std::string_view given(argv[i]);
    int size = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), size);
    if (error != std::errc() || end != given.data() + given.size() || size < 1 || size > largest) {
      std::fprintf(stderr, "bramblecot-icons: %s is not a size from 1 to %d\n", argv[i], largest);
      return 2;
    }
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = dir.filePath(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    if (!dir.mkpath(folder) || !icon(art, size).save(path, "PNG")) {
      std::fprintf(stderr, "bramblecot-icons: could not write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
