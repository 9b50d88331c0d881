#pragma once
// The two config texts of a new self-managed tunnel, filled from the
// daemon's key material: this machine's end and the far end's, with the
// comment lines that guide the user. Qt-free and pure.

#include <string>
#include <string_view>

#include "link/material.hpp"

namespace Template {

// Where the far side's address goes in this machine's Endpoint line.
inline constexpr std::string_view endpointHost = "{remote_ip/hostname}";

// Nine comment lines on hooks, joined by LF, none after the last.
extern const std::string_view hookGuidance;

struct Pair {
  std::string local;   // 13 plain lines and the guidance: 21 lines
  std::string remote;  // 14 lines
};

// Both texts, every line ending in LF. Each value goes in exactly as the
// daemon gave it, the name verbatim, the port in plain decimal. Cannot
// fail. Neither text carries an identity line.
Pair both(const Material& material, std::string_view name);

}  // namespace Template
