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

  // Why a set origin is not used: sign-in signatures and sessions never
  // go over plain HTTP, not even to a stand-in.
  static constexpr std::string_view notHttps =
      "bramblecot: the planeOrigin setting is not an https:// origin; the control plane is not asked\n";

  // The built-in origin and the system's trust store, unless `harness`:
  // only then are the two settings read (an empty one counts as absent),
  // so a stray setting can never send sign-ins anywhere else. Trailing
  // slashes of a set origin are dropped. A set origin that is not https://
  // leaves no origin at all (nothing can be asked) and `say` gets
  // `notHttps`.
  static PlaneEndpoint chosen(bool harness, const Setting& setting,
                              const std::function<void(std::string_view)>& say = {});

  // Whether `origin` begins with the https scheme, in any case.
  static bool https(std::string_view origin);
};
