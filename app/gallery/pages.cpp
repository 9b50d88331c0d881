// The visual kit's gallery pages.

#include "gallery.hpp"

#include "visual/backdrops.hpp"
#include "visual/pipe_views.hpp"

#include <QPainterPath>

namespace {

constexpr std::uint32_t groundSeed = 20240611;
constexpr std::uint32_t sparkleSeed = 77;

void label(QPainter& p, ColorScheme s, QPointF at, const QString& text) {
  p.save();
  p.setFont(Theme::meta());
  p.setPen(Theme::muted(s));
  p.drawText(at, text);
  p.restore();
}

void paintGround(QPainter& p, ColorScheme s, QSizeF size, double blur) {
  Themed themed(s);
  PipeGround::Fade fade(groundSeed, s);
  GroundLook::paint(p, size, themed, fade, blur, 0);
}

}  // namespace

void registerVisualGallery(std::vector<GalleryPage>& pages) {
  pages.push_back({"theme-colours", QSize(360, 150),
                   [](QPainter& p, ColorScheme s) {
                     const auto colours = Theme::tunnelColours(s);
                     for (std::size_t i = 0; i < colours.size(); ++i) {
                       p.fillRect(QRectF(12 + 48 * double(i), 12, 40, 40), colours[i]);
                     }
                     const QColor tokens[] = {Theme::ink(s),  Theme::muted(s), Theme::accent(s), Theme::warn(s),
                                              Theme::bad(s),  Theme::go(s),    Theme::filter(s)};
                     for (std::size_t i = 0; i < std::size(tokens); ++i) {
                       p.fillRect(QRectF(12 + 48 * double(i), 64, 40, 40), tokens[i]);
                     }
                     p.setFont(Theme::cardTitle());
                     p.setPen(Theme::ink(s));
                     p.drawText(QPointF(12, 128), "Card title 15.5");
                     p.setFont(Theme::mono());
                     p.drawText(QPointF(180, 128), "mono 0123456789");
                   },
                   {}, true});

  pages.push_back({"ground", QSize(640, 420), [](QPainter& p, ColorScheme s) { paintGround(p, s, QSizeF(640, 420), 0); },
                   {}, false});
  pages.push_back({"ground-waiting", QSize(640, 420),
                   [](QPainter& p, ColorScheme s) { paintGround(p, s, QSizeF(640, 420), Theme::groundBlur); }, {},
                   false});

  // The ground in mid cross-fade between two seeds.
  pages.push_back({"ground-seed-fade", QSize(640, 420),
                   [](QPainter& p, ColorScheme s) {
                     Themed themed(s);
                     PipeGround::Fade fade(groundSeed, s);
                     fade.seedChanged(groundSeed + 1, 0);
                     GroundLook::paint(p, QSizeF(640, 420), themed, fade, 0, 0.3);
                   },
                   {}, false});

  // The sparkle while waiting (moving and still) and at several ages after
  // landing, side by side, each over a strip of the window ground.
  pages.push_back({"sparkle", QSize(6 * 160, 300),
                   [](QPainter& p, ColorScheme s) {
                     struct Frame {
                       const char* name;
                       std::optional<double> age;
                       bool still;
                     };
                     const Frame frames[] = {{"waiting", {}, false}, {"still", {}, true},  {"landed +0.1 s", 0.1, false},
                                             {"+0.26 s", 0.26, false}, {"+0.6 s", 0.6, false}, {"+1.2 s", 1.2, false}};
                     const double date = 800000000.9;
                     for (std::size_t i = 0; i < std::size(frames); ++i) {
                       p.save();
                       p.translate(double(i) * 160, 0);
                       p.setClipRect(QRectF(0, 0, 156, 300));
                       const auto& f = frames[i];
                       PipeSparkle sparkle{sparkleSeed, f.age ? std::optional<double>(date - *f.age) : std::nullopt,
                                           260};
                       sparkle.draw(p, QSizeF(156, 300), date, s, f.still);
                       label(p, s, QPointF(6, 290), f.name);
                       p.restore();
                     }
                   },
                   {}, true});

  pages.push_back({"sheet-glass", QSize(640, 420),
                   [](QPainter& p, ColorScheme s) {
                     paintGround(p, s, QSizeF(640, 420), 0);
                     QImage behind(QSize(280, 300) * 2, QImage::Format_ARGB32_Premultiplied);
                     behind.setDevicePixelRatio(2);
                     behind.fill(Qt::transparent);
                     {
                       QPainter b(&behind);
                       b.translate(-40, -60);
                       paintGround(b, s, QSizeF(640, 420), 0);
                     }
                     SheetGlass::paint(p, QRectF(40, 60, 280, 300), s, false, behind);
                     label(p, s, QPointF(52, 82), "glass");
                     SheetGlass::paint(p, QRectF(340, 60, 260, 300), s, true, {});
                     label(p, s, QPointF(352, 82), "reduce transparency");
                   },
                   {}, false});
}
