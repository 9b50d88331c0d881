#pragma once
// What the tunnels pane uses of the daemon model, as an interface so that
// unit tests can drive the pane with a fake. `DaemonPaneDesk` is the app's:
// it passes every call to the real `Daemon`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/daemon.hpp"

class PaneDesk {
 public:
  using Words = std::optional<std::string>;
  virtual ~PaneDesk() = default;

  virtual const std::optional<Proto::State>& state() const = 0;
  virtual const std::optional<DaemonTrouble>& trouble() const = 0;
  // The reported tunnels with the overlays applied; empty without a report.
  virtual std::vector<Proto::TunnelState> tunnels() const = 0;
  virtual const std::vector<Proto::TunnelState>& lastShown() const = 0;
  virtual const std::map<std::string, std::vector<Proto::Sample>>& histories() const = 0;
  // Changes whenever `histories` is replaced.
  virtual std::uint64_t historiesGeneration() const = 0;
  virtual void expect(const std::string& tunnel, bool up) = 0;
  // set_override with a direction, clear_override without.
  virtual void force(std::string tunnel, std::optional<Proto::Force> direction, std::function<void(bool)> done) = 0;
  // Gives nothing on success, else the refusal words.
  virtual void removeTunnel(std::string tunnel, std::function<void(Words)> done) = 0;
  virtual void readHistories(std::vector<std::string> tunnels, std::function<void()> done) = 0;
  // Told after anything the pane reads changes.
  virtual std::size_t observe(std::function<void()> observer) = 0;
  virtual void unobserve(std::size_t token) = 0;
};

class DaemonPaneDesk final : public PaneDesk {
 public:
  explicit DaemonPaneDesk(Daemon& daemon) : daemon_(daemon) {}

  const std::optional<Proto::State>& state() const override { return daemon_.state(); }
  const std::optional<DaemonTrouble>& trouble() const override { return daemon_.trouble(); }
  std::vector<Proto::TunnelState> tunnels() const override { return daemon_.tunnels(); }
  const std::vector<Proto::TunnelState>& lastShown() const override { return daemon_.lastShown(); }
  const std::map<std::string, std::vector<Proto::Sample>>& histories() const override { return daemon_.histories(); }
  std::uint64_t historiesGeneration() const override { return daemon_.historiesGeneration(); }
  void expect(const std::string& tunnel, bool up) override { daemon_.expect(tunnel, up); }
  void force(std::string tunnel, std::optional<Proto::Force> direction, std::function<void(bool)> done) override {
    daemon_.force(std::move(tunnel), direction, std::move(done));
  }
  void removeTunnel(std::string tunnel, std::function<void(Words)> done) override {
    daemon_.removeTunnel(std::move(tunnel), std::move(done));
  }
  void readHistories(std::vector<std::string> tunnels, std::function<void()> done) override {
    daemon_.readHistories(std::move(tunnels), std::move(done));
  }
  std::size_t observe(std::function<void()> observer) override {
    return daemon_.observe([observer = std::move(observer)](Daemon::Field) { observer(); });
  }
  void unobserve(std::size_t token) override { daemon_.unobserve(token); }

 private:
  Daemon& daemon_;
};
