// The tunnel keeper side of the account store: what was offered for import,
// and adding tunnels to the daemon.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <utility>

#include "account/ident.hpp"
#include "account/keys.hpp"
#include "observers/weakly.hpp"
#include "unicode/unicode.hpp"

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The bytes of a regular file of at most `limit` bytes; none for anything
// else. Opened without blocking, so a FIFO or a device never holds the
// main thread.
std::optional<std::string> regularFile(const std::string& path, std::uintmax_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::uintmax_t(info.st_size) <= limit) {
    std::string read;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        read.clear();
        break;
      }
      if (got == 0) {
        bytes = std::move(read);
        break;
      }
      read.append(buffer, std::size_t(got));
      // The file grew past the limit while being read.
      if (read.size() > limit) break;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

void Keys::setOffered(std::optional<ImportLink> link) {
  if (link == offered_) return;
  offered_ = std::move(link);
  tell();
}

void Keys::setOfferedConfig(std::optional<TunnelConfig> config) {
  if (config == offeredConfig_) return;
  offeredConfig_ = std::move(config);
  tell();
}

std::optional<std::string> Keys::offer(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::optional<std::string> bytes = regularFile(path, offerLimit);
  // Editors elsewhere start a file with a byte-order mark; the reader never
  // takes one, so it goes here.
  if (bytes && bytes->starts_with(byteOrderMark)) bytes->erase(0, byteOrderMark.size());
  if (!bytes || !unicode::valid(*bytes)) return name + " could not be read";
  std::string text = std::move(*bytes);
  if (!Ident::read(text))
    if (const auto id = Ident::mint()) text = Ident::written(text, *id);
  auto config = TunnelConfig::read(text);
  if (!config) return name + " is not a WireGuard config";
  setOfferedConfig(std::move(*config));
  return std::nullopt;
}

std::string Keys::offeredName() const {
  std::set<std::string> taken;
  if (daemon_ && daemon_->state())
    for (const auto& tunnel : daemon_->state()->tunnels) taken.insert(tunnel.name);
  for (unsigned n = 0;; ++n) {
    std::string name = "wg" + std::to_string(n);
    if (!taken.contains(name)) return name;
  }
}

void Keys::keep(TunnelConfig config, std::optional<std::string> remote,
                std::function<void(std::optional<std::string>)> done) {
  if (!daemon_) return done("The daemon is not answering.");
  std::string name = offeredName();
  // The policy goes separately, once the tunnel exists.
  std::string text = TunnelConfig::Policy::stripped(config.text);
  daemon_->addTunnel(name, std::move(text), std::move(remote),
                     weakly(alive_, [this, name, id = config.id, policy = config.policy,
                                     done = std::move(done)](DaemonFace::Words refusal) mutable {
                       if (refusal) return done(std::move(refusal));
                       if (interfaces_[id] != name) {
                         interfaces_[id] = name;
                         tell();
                       }
                       if (!policy) return done(std::nullopt);
                       applyPolicy(name, *policy, [done = std::move(done)] { done(std::nullopt); });
                     }));
}

void Keys::applyPolicy(const std::string& tunnel, const TunnelConfig::Policy& policy, std::function<void()> then) {
  std::vector<Proto::Place> places;
  for (const std::string& ssid : policy.exceptOn) places.emplace_back(ssid, std::nullopt);
  daemon_->setPolicy(tunnel, Proto::TunnelPolicy(policy.autoOn, places),
                     weakly(alive_, [this, tunnel, places, autoOn = policy.autoOn,
                                     then = std::move(then)](DaemonFace::Words refusal) mutable {
                       if (!refusal || !autoOn) return then();
                       // Once more without auto-on; a second refusal is not reported.
                       daemon_->setPolicy(tunnel, Proto::TunnelPolicy(false, places),
                                          weakly(alive_, [then = std::move(then)](DaemonFace::Words) { then(); }));
                     }));
}

void Keys::material(std::function<void(std::optional<Material>)> done) {
  if (!daemon_) return done(std::nullopt);
  daemon_->material(weakly(
      alive_, [done = std::move(done)](std::optional<Material> material) mutable { done(std::move(material)); }));
}

std::optional<std::string> Keys::interface(const std::string& configId) const {
  const auto found = interfaces_.find(configId);
  if (found == interfaces_.end()) return std::nullopt;
  return found->second;
}
