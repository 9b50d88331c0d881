#pragma once
// What the app's layers use of the daemon model, as a small interface so
// that the delegate's and the settings' decisions can be driven by a fake in
// tests. `ModelDesk` is the
// app's: it passes every call to the real `Daemon`.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/daemon.hpp"

class DaemonDesk {
 public:
  using Words = std::optional<std::string>;
  virtual ~DaemonDesk() = default;

  virtual void start() = 0;
  virtual const std::optional<Proto::State>& state() const = 0;
  virtual const std::optional<DaemonTrouble>& trouble() const = 0;
  virtual const std::optional<DaemonTrouble>& faltering() const = 0;
  virtual std::vector<Proto::TunnelState> tunnels() const = 0;
  virtual void knownWifi(std::function<void(std::vector<std::string>)> done) = 0;
  virtual void rememberNetworks(std::vector<Proto::Place> places, std::function<void(Words)> done) = 0;
  virtual void installCli(std::function<void(Words)> done) = 0;
  // Desks without a daemon behind them (test stand-ins) refuse.
  virtual void removeCli(std::function<void(Words)> done) { done("The daemon is not answering."); }
  virtual void standDown(std::function<void()> done) = 0;
  // Told after any observed field changes.
  virtual std::size_t observe(std::function<void()> observer) = 0;
  virtual void unobserve(std::size_t token) = 0;
  // The real model, for the screens that need all of it; none in tests.
  virtual Daemon* model() { return nullptr; }
};

class ModelDesk final : public DaemonDesk {
 public:
  explicit ModelDesk(std::unique_ptr<Daemon> daemon) : daemon_(std::move(daemon)) {}

  void start() override { daemon_->start(); }
  const std::optional<Proto::State>& state() const override { return daemon_->state(); }
  const std::optional<DaemonTrouble>& trouble() const override { return daemon_->trouble(); }
  const std::optional<DaemonTrouble>& faltering() const override { return daemon_->faltering(); }
  std::vector<Proto::TunnelState> tunnels() const override { return daemon_->tunnels(); }
  void knownWifi(std::function<void(std::vector<std::string>)> done) override { daemon_->knownWifi(std::move(done)); }
  void rememberNetworks(std::vector<Proto::Place> places, std::function<void(Words)> done) override {
    daemon_->rememberNetworks(std::move(places), std::move(done));
  }
  void installCli(std::function<void(Words)> done) override { daemon_->installCli(std::move(done)); }
  void removeCli(std::function<void(Words)> done) override { daemon_->removeCli(std::move(done)); }
  void standDown(std::function<void()> done) override { daemon_->standDown(std::move(done)); }
  std::size_t observe(std::function<void()> observer) override {
    return daemon_->observe([observer = std::move(observer)](Daemon::Field) { observer(); });
  }
  void unobserve(std::size_t token) override { daemon_->unobserve(token); }
  Daemon* model() override { return daemon_.get(); }

 private:
  std::unique_ptr<Daemon> daemon_;
};
