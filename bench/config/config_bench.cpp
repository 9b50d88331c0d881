// The config editor's costly pure steps at the size where the diff still
// runs: the line diff of two 2000-line texts, and the marked spans of a
// 2000-line config. Both run on every edit and draw of the editor before
// its memo answers, so they must stay well inside a frame.

#include "config/syntax.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Live and peak heap bytes, so the diff's table can be weighed.
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void noteAllocation(void* p) {
  if (!p) return;
  const long long now = live += static_cast<long long>(malloc_usable_size(p));
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  noteAllocation(p);
  return p;
}

void operator delete(void* p) noexcept {
  if (!p) return;
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// `count` lines, each its own, joined by line feeds (no final break, so
// 2000 lines are 2000 pieces).
QString distinctLines(const QString& prefix, int count) {
  QString out;
  for (int i = 0; i < count; ++i) {
    if (i) out += u'\n';
    out += QStringLiteral("%1 = %2").arg(prefix).arg(i);
  }
  return out;
}

// A 2000-line config: an interface, then peers of eight lines each, with
// every kind of span among them.
QString bigConfig() {
  QString out = QStringLiteral(
      "[Interface]\n# home\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
      "PublicKey = HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=\nAddress = 10.0.0.2/32\n"
      "PostUp = sudo -n true\nSaveConfig = true\n");
  int lines = 7;
  for (int peer = 0; lines + 8 <= 2000; ++peer, lines += 8) {
    out += QStringLiteral(
               "\n[Peer]\n# peer %1\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
               "AllowedIPs = 10.%2.0.0/16, fd00:%1::/64\nEndpoint = {host}:51820\n"
               "PersistentKeepalive = 25\nTable = off\n")
               .arg(peer)
               .arg(peer % 250);
  }
  while (lines < 2000) {
    out += QStringLiteral("# filler\n");
    ++lines;
  }
  return out;
}

void ChangedLinesAllDiffer(benchmark::State& state) {
  const QString now = distinctLines("Now", 2000);
  const QString was = distinctLines("Was", 2000);
  long long tablePeak = 0;
  for (auto _ : state) {
    const long long before = live.load();
    peak = before;
    std::vector<int> changed = Syntax::changedLines(now, was);
    tablePeak = std::max(tablePeak, peak.load() - before);
    if (changed.size() != 2000) state.SkipWithError("every line should differ");
    benchmark::DoNotOptimize(changed.data());
  }
  state.counters["peak_bytes"] = double(tablePeak);
}
BENCHMARK(ChangedLinesAllDiffer)->Unit(benchmark::kMillisecond);

void ChangedLinesOneEdit(benchmark::State& state) {
  const QString was = distinctLines("Key", 2000);
  QString now = was;
  now.replace("Key = 1000", "Key = edited");
  for (auto _ : state) {
    std::vector<int> changed = Syntax::changedLines(now, was);
    if (changed.size() != 1) state.SkipWithError("one line should differ");
    benchmark::DoNotOptimize(changed.data());
  }
}
BENCHMARK(ChangedLinesOneEdit)->Unit(benchmark::kMillisecond);

void MarkedConfig(benchmark::State& state) {
  const QString config = bigConfig();
  const std::vector<Syntax::Clash> clashes = {{"10.200.0.0/16", "# clash"}, {"192.0.2.1", "# nowhere"}};
  if (Syntax::lines(config).size() != 2000) state.SkipWithError("the config should have 2000 lines");
  for (auto _ : state) {
    std::vector<Syntax::Span> spans = Syntax::marked(config, clashes);
    benchmark::DoNotOptimize(spans.data());
  }
}
BENCHMARK(MarkedConfig)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
