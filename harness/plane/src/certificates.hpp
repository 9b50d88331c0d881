#pragma once
// The test server's TLS identity, made when asked and never committed: a
// fresh certificate authority and a server certificate it signs, valid for
// IP:127.0.0.1 and DNS:localhost. Clients trust the CA file and nothing else.

#include <expected>
#include <filesystem>
#include <string>

namespace plane {

inline constexpr const char* caFile = "ca.pem";
inline constexpr const char* serverCertificateFile = "server.pem";
inline constexpr const char* serverKeyFile = "server.key";

// Writes DIR/ca.pem, DIR/server.pem and DIR/server.key (owner only),
// making DIR when it is missing. The CA's own key is thrown away: nothing
// else is ever signed with it. Fails with a one-line reason.
std::expected<void, std::string> makeCertificates(const std::filesystem::path& dir);

}  // namespace plane
