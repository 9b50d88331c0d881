// The block mark at 8×, as the tray shows it, for 0, 1, 3 and 10 tunnels in
// mixed states: coloured, in harness mode and in greyscale, each over the
// bar. The gallery's light scheme stands for a light bar, its dark scheme
// for a dark one; one page also shows a breathing frame.

#include "shell/menubar/blocks_gallery.hpp"

#include "visual/gallery_page.hpp"
#include "shell/menubar/status_item.hpp"

#include <QPainter>

namespace {

using Blocks::Lit;

constexpr double zoom = 8;
// Each sample is drawn at zoom times the tray icon's side.
constexpr double cell = StatusLook::side * zoom;  // 144
constexpr double margin = 24;
constexpr double labelRow = 22;

// One column of a page: a tunnel set with its states and the slot numbers the coloured rows pick
// tunnel colours by.
struct Sample {
  const char* name;
  std::vector<Lit> lit;
  std::vector<std::int64_t> slotNumbers;
};

// The 10-tunnel sample needs a 4×4 grid, so six spare tiles show beside its tunnels; its slot
// numbers are shuffled so colours do not simply follow position.
std::vector<Sample> samples() {
  return {
      {"no tunnels", {}, {}},
      {"1 tunnel, up", {Lit::up}, {0}},
      {"3: up, associated, off", {Lit::up, Lit::associated, Lit::off}, {2, 0, 1}},
      {"10, mixed",
       {Lit::up, Lit::associated, Lit::off, Lit::up, Lit::off, Lit::associated, Lit::up, Lit::off, Lit::off,
        Lit::associated},
       {0, 1, 2, 3, 4, 5, 9, 7, 8, 6}},
  };
}

// One row of a page: how every sample is drawn, plain, in harness mode, in greyscale or at a
// moment of breathing.
struct Row {
  const char* name;
  bool harness;
  bool greyscale;
  std::optional<double> blink;
};

// save and restore keep the label's font and pen from reaching the tiles painted after it.
void label(QPainter& p, ColorScheme s, QPointF at, const QString& text) {
  p.save();
  p.setFont(Theme::meta());
  p.setPen(Theme::ink(s));
  p.drawText(at, text);
  p.restore();
}

void paintRows(QPainter& p, ColorScheme s, const std::vector<Row>& rows) {
  const bool dark = s == ColorScheme::dark;
  // Each cell is filled with the scheme's bar colour before the mark is painted, so the mark is
  // seen over the bar as in the tray.
  const Blocks::RGB bar = StatusLook::colours(false, dark).behind;
  const auto all = samples();
  for (std::size_t c = 0; c < all.size(); ++c) {
    label(p, s, QPointF(margin + c * (cell + margin), margin + 12), QString::fromUtf8(all[c].name));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Each row takes a label strip, a cell and a margin: row 1 starts at 24 + 22 + 190 = 236.
    const double top = margin + labelRow + r * (cell + labelRow + margin);
    label(p, s, QPointF(margin, top + labelRow + 4), QString::fromUtf8(rows[r].name));
    for (std::size_t c = 0; c < all.size(); ++c) {
      const QRectF target(margin + c * (cell + margin), top + labelRow + 12, cell, cell);
      p.fillRect(target, bar.color());
      const StatusLook::Drawn drawn{all[c].lit, all[c].slotNumbers, dark};
      // The same picture and painter path as the tray icon, scaled into the 144-pixel target.
      StatusItem::paint(p, StatusLook::picture(drawn, rows[r].harness, rows[r].greyscale, rows[r].blink), target);
    }
  }
}

// Three rows give 696 × (24 + 22 + 3 · 190 + 12) = 696 × 628; the width's 4 matches the four
// samples.
QSize sizeFor(std::size_t rows) {
  const double width = margin + 4 * (cell + margin);
  const double height = margin + labelRow + rows * (cell + labelRow + margin) + 12;
  return QSize(int(width), int(height));
}

}  // namespace

void registerMenuBarGallery(std::vector<GalleryPage>& pages) {
  const std::vector<Row> looks = {
      {"coloured: tunnels that are up take their colour", false, false, std::nullopt},
      {"harness mode: amber", true, false, std::nullopt},
      {"greyscale", false, true, std::nullopt},
  };
  // The row list is copied into the painter lambda, so the page can paint after this call's locals
  // are gone.
  pages.push_back({"menubar-mark",
                   sizeFor(looks.size()),
                   [looks](QPainter& p, ColorScheme s) { paintRows(p, s, looks); },
                   {},
                   true});

  // Fixed seconds make each breathing frame the same on every render.
  const std::vector<Row> breathing = {
      {"breathing, 0.4 s in", false, false, 0.4},
      {"breathing, 1.3 s in, greyscale", false, true, 1.3},
  };
  pages.push_back({"menubar-mark-breathing",
                   sizeFor(breathing.size()),
                   [breathing](QPainter& p, ColorScheme s) { paintRows(p, s, breathing); },
                   {},
                   true});
}
