#pragma once
// Where the control plane is and which certificates vouch for it. The
// control-plane client and the update check take both from here, so the
// app signs in and updates at one origin.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The origin built into the app: scheme and host, no trailing slash.
inline constexpr std::string_view builtInPlaneOrigin = "https://plane.quillfern.io";

// Settings that move the app to a stand-in control plane; read only in
// harness mode. `planeTrust` is the path of a PEM file of CA certificates.
inline constexpr std::string_view planeOriginKey = "planeOrigin";
inline constexpr std::string_view planeTrustKey = "planeTrust";

struct PlaneEndpoint {
  // Request paths are appended to it.
  std::string origin;
  // With a path, the certificates in that file are the only trust anchors;
  // without one, the system's trust store.
  std::optional<std::string> trust;

  bool operator==(const PlaneEndpoint&) const = default;

  // A text setting by key; none when it is absent.
  using Setting = std::function<std::optional<std::string>(std::string_view key)>;

  // The built-in origin and the system's trust store, unless `harness`:
  // only then are the two settings read (an empty one counts as absent),
  // so a stray setting can never send sign-ins anywhere else. Trailing
  // slashes of a set origin are dropped.
  static PlaneEndpoint chosen(bool harness, const Setting& setting);
};
