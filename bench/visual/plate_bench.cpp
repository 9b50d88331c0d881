// One card of a plate painted again, as when one tunnel's card changes: the
// real plate and cards, shown in a window on the offscreen platform, with
// 10 cards and with 200. The window paints only the card's rect (the
// plate, then the card), so both should cost the same. And a card's glow
// blurred on its own.

#include <memory>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "visual/blur.hpp"
#include "visual/card_view.hpp"
#include "visual/plate_view.hpp"

namespace {

// A window holding a plate of `count` cards, each a title over a note.
struct Scene {
  explicit Scene(int count) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    plate = new PlateView(&window);
    layout->addWidget(plate);
    for (int i = 0; i < count; ++i) {
      auto* card = new CardView(plate);
      card->contentLayout()->addWidget(new QLabel(QStringLiteral("Tunnel %1").arg(i), card));
      card->contentLayout()->addWidget(
          new QLabel(QStringLiteral("10.%1.0.0/16 \u00b7 last handshake 20 s ago").arg(i), card));
      plate->contentLayout()->addWidget(card);
      cards.push_back(card);
    }
    window.resize(640, window.sizeHint().height());
    window.show();
    QApplication::processEvents();
  }
  QWidget window;
  PlateView* plate = nullptr;
  std::vector<CardView*> cards;
};

void OneCardRepaint(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  CardView* card = scene.cards[scene.cards.size() / 2];
  // The first paint works out the outlines and shadows the plate keeps.
  card->repaint();
  for (auto _ : state) card->repaint();
  state.counters["window_height"] = scene.window.height();
}
BENCHMARK(OneCardRepaint)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

// A card's glow blurred, as when the status disc's bite comes to a card: a
// layer of a card's size with its glow's room, at device scale 1 and 2.
void CardGlowBlur(benchmark::State& state) {
  const int scale = int(state.range(0));
  QImage layer(QSize(560, 116) * scale, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setBrush(QColor(40, 120, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(20, 20, 520, 76), 14, 14);
  }
  for (auto _ : state) {
    QImage image = layer.copy();
    Blur::blur(image, CardState::glowRadius / 2 * scale);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(CardGlowBlur)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
