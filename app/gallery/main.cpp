// Renders every gallery page in light and dark to PNG files.
//   bramblecot-gallery [output-directory]   (default: build/gallery)
//   bramblecot-gallery --check-layouts      (fails when a layout takes the style's
//                                            margins or spacing; see layout_check.hpp)

#include "gallery.hpp"
#include "layout_check.hpp"

#ifdef BRAMBLECOT_GALLERY_CONTROLS
#include "controls/gallery_pages.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_MENUBAR
#include "shell/menubar/blocks_gallery.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_CONFIG
#include "config/gallery_pages.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_TUNNELS
#include "tunnels/gallery_pages.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_STATUS
#include "status/gallery_pages.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_SETTINGS
#include "settings-update/gallery_pages.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_GATE
#include "settings-update/gate_gallery.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_PASSPHRASE
#include "passphrase/gallery_pages.hpp"
#endif
#ifdef BRAMBLECOT_GALLERY_PRIVACY
#include "account/privacy_gallery_pages.hpp"
#endif

#include "visual/screen_room.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

namespace {

// The desktop's palette as the gallery started, under each scheme's colours.
const QPalette& startPalette() {
  static const QPalette palette = QApplication::palette();
  return palette;
}

QImage render(const GalleryPage& page, ColorScheme scheme) {
  constexpr qreal scale = 2;
  std::unique_ptr<QWidget> widget;
  if (!page.paint && page.widget) {
    // Widgets the page does not colour itself (menus, fields) wear the
    // scheme as the app wears its theme.
    QApplication::setPalette(Theme::palette(scheme, startPalette()));
    widget = shownPage(page, scheme);
  }
  const QSize size = widget ? widget->size() : page.size;
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  if (page.onGround) {
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), Theme::ground(scheme));
  }
  if (page.paint) {
    page.paint(painter, scheme);
  } else if (widget) {
    // Grabbed at the screen's own scale, not drawn through a scaled
    // painter: a child drawn through an effect of its own (a tile faded by
    // an opacity effect) would land at twice its place.
    painter.drawImage(QPoint(), widget->grab().toImage());
  }
  painter.end();
  return image;
}

}  // namespace

std::unique_ptr<QWidget> shownPage(const GalleryPage& page, ColorScheme scheme) {
  auto widget = page.widget(scheme);
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->resize(page.size.isEmpty() ? ScreenRoom::fitted(widget.get()) : page.size);
  widget->show();
  // Laid through: each layout's request reaches the one inside it on the
  // next turn of the loop.
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  // A window follows its content as it settles, as the app's windows do.
  if (page.size.isEmpty() && ScreenRoom::fitted(widget.get()) != widget->size()) {
    widget->resize(ScreenRoom::fitted(widget.get()));
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  }
  return widget;
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widget pages are grabbed at the pictures' scale.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  (void)startPalette();
  const bool checking = argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--check-layouts");
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/gallery");
  if (!checking && !QDir().mkpath(out)) {
    std::fprintf(stderr, "bramblecot-gallery: cannot create %s\n", qPrintable(out));
    return 1;
  }
  std::vector<GalleryPage> pages;
  registerVisualGallery(pages);
#ifdef BRAMBLECOT_GALLERY_CONTROLS
  registerControlsGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_MENUBAR
  registerMenuBarGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_CONFIG
  registerConfigGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_TUNNELS
  registerTunnelsGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_STATUS
  registerStatusGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_SETTINGS
  registerSettingsGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_GATE
  registerGateGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_PASSPHRASE
  registerPassphraseGallery(pages);
#endif
#ifdef BRAMBLECOT_GALLERY_PRIVACY
  registerPrivacyGallery(pages);
#endif
  if (checking) {
    const int faults = checkLayouts(pages);
    std::printf("%d layouts take the style's margins or spacing\n", faults);
    return faults == 0 ? 0 : 1;
  }
  int failures = 0;
  for (const auto& page : pages) {
    for (auto [scheme, word] : {std::pair{ColorScheme::light, "light"}, std::pair{ColorScheme::dark, "dark"}}) {
      const QString path = QDir(out).filePath(page.name + "-" + word + ".png");
      if (!render(page, scheme).save(path)) {
        std::fprintf(stderr, "bramblecot-gallery: cannot write %s\n", qPrintable(path));
        ++failures;
      }
    }
  }
  std::printf("%zu pages written to %s\n", pages.size(), qPrintable(out));
  return failures == 0 ? 0 : 1;
}
