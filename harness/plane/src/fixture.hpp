#pragma once
// What the test control plane knows: accounts by id with the purchased
// tunnels they own, the app version it announces, and the two download
// files. Read from a JSON fixture (see harness/plane/README.md).

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/issued.hpp"

namespace plane {

struct OwnedTunnel {
  Proto::Issued issued;
  // Config text with an "[Interface]" line and neither PrivateKey nor
  // Address; the issued config gains "Address = " after that line.
  std::string configTemplate;
  // Offered in order; the first one the client does not avoid is given.
  std::vector<std::string> addresses;
};

struct Fixture {
  std::map<std::string, std::vector<OwnedTunnel>> accounts;
  std::string appVersion;
  std::optional<std::filesystem::path> manifest;
  std::optional<std::filesystem::path> image;

  // The tunnels an account owns; none for an account the fixture lacks.
  const std::vector<OwnedTunnel>& tunnelsOf(const std::string& account) const;
};

// Reads a fixture; relative download paths are taken from `base` (the
// fixture file's folder). Fails with a one-line reason naming the member.
std::expected<Fixture, std::string> readFixture(std::string_view text, const std::filesystem::path& base);

}  // namespace plane
