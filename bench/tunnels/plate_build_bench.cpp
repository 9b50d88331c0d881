// The tunnels plate with a long list, as the window shows it: the real
// plate and cards in a scroll area in a window on the offscreen platform.
// `Fill` is a list of N tunnels arriving at a shown, empty plate (each card
// made, shown and laid out, then the window painted); `Status` is one
// status over N cards that changes nothing they show, as arrives once a
// second; `Empty` takes the N cards away again; `Reorder` is a manual order
// that moves the first tunnel three places down, as a drop in "Edit
// tunnels" does, and back.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "tunnels/tunnels_plate.hpp"

namespace {

const seams::SteppedTimeline wall{0, 1'760'000'000 - 978'307'200};

std::vector<Proto::TunnelState> tunnels(int count) {
  std::vector<Proto::TunnelState> list;
  for (int i = 0; i < count; ++i) {
    Proto::TunnelState t;
    t.name = "wg" + std::to_string(i);
    t.label = "Office " + std::to_string(i);
    t.allowedIps = {"10." + std::to_string(i % 250) + ".0.0/16"};
    // Two in three up and carrying, as bench/tunnels-fixture has them.
    if (i % 3 != 0) {
      t.desiredUp = t.actuallyUp = true;
      t.lastHandshakeAgeSecs = std::uint64_t(i % 100 + 1);
    }
    list.push_back(std::move(t));
  }
  return list;
}

PlateValues values(std::vector<Proto::TunnelState> list, std::optional<std::vector<std::string>> order = {}) {
  PlateValues v;
  v.tunnels = std::move(list);
  v.order = std::move(order);
  return v;
}

// A window of the pane's size whose scroll area holds the plate.
struct Window {
  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    plate = new TunnelsPlate(PlateActions{}, wall, &window, holder);
    column->addWidget(plate);
    column->addStretch(1);
    scroll->setWidget(holder);
    plate->setValues(values({}));
    window.resize(640, 760);
    window.show();
    QApplication::processEvents();
  }
  void settle() {
    QApplication::processEvents();
    window.repaint();
  }
  QWidget window;
  TunnelsPlate* plate = nullptr;
};

void Fill(benchmark::State& state) {
  const std::vector<Proto::TunnelState> list = tunnels(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto shown = std::make_unique<Window>();
    state.ResumeTiming();
    shown->plate->setValues(values(list));
    shown->settle();
    state.PauseTiming();
    shown.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(Fill)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Status(benchmark::State& state) {
  const std::vector<Proto::TunnelState> list = tunnels(int(state.range(0)));
  Window shown;
  shown.plate->setValues(values(list));
  shown.settle();
  for (auto _ : state) {
    shown.plate->setValues(values(list));
    QApplication::processEvents();
  }
}
BENCHMARK(Status)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void Empty(benchmark::State& state) {
  const std::vector<Proto::TunnelState> list = tunnels(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto shown = std::make_unique<Window>();
    shown->plate->setValues(values(list));
    shown->settle();
    state.ResumeTiming();
    shown->plate->setValues(values({}));
    shown->settle();
    state.PauseTiming();
    shown.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(Empty)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Reorder(benchmark::State& state) {
  const std::vector<Proto::TunnelState> list = tunnels(int(state.range(0)));
  Window shown;
  shown.plate->setValues(values(list));
  shown.settle();
  // The list as the plate shows it, by title.
  std::vector<std::string> names;
  for (const Proto::TunnelState& each : Tunnel::ordered(list, std::nullopt, Tunnel::titleCollator()))
    names.push_back(each.name);
  std::vector<std::string> moved = names;
  std::rotate(moved.begin(), moved.begin() + 1, moved.begin() + 4);
  bool there = false;
  for (auto _ : state) {
    there = !there;
    shown.plate->setValues(values(list, there ? moved : names));
    shown.settle();
  }
}
BENCHMARK(Reorder)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
