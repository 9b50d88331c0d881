/*
 * Builds the two config texts of a self-managed tunnel from one Material and a name, and returns
 * them as a Pair. Each key and address is placed crosswise. The local Peer block carries the
 * remote public key and remoteAddress. The remote Peer block carries localPublic and localAddress.
 * Both ends share one port: the local text dials it through the placeholder host, and the remote
 * text listens on it. Only the local text gets the hook guidance.
 */
#include "config/template.hpp"

namespace Template {

const std::string_view hookGuidance =
    "# Hooks: shell run at this tunnel's own moments, as you, never as\n"
    "# root \u2014 uncommenting a line is what makes it run. %i is the utun\n"
    "# device. PreUp must succeed or the tunnel is not raised.\n"
    "# A hook that needs root: grant that command NOPASSWD in sudoers,\n"
    "# then prefix it with sudo -n \u2014 a hook has no terminal to prompt on.\n"
    "# PreUp = echo \"%i coming up\" >> /tmp/bramblecot-hooks.log\n"
    "# PostUp = echo \"%i up, routes and DNS in\" >> /tmp/bramblecot-hooks.log\n"
    "# PreDown = echo \"%i going down\" >> /tmp/bramblecot-hooks.log\n"
    "# PostDown = echo \"%i down\" >> /tmp/bramblecot-hooks.log";

Pair both(const Material& m, std::string_view name) {
  const std::string port = std::to_string(m.remotePort());
  const std::string named(name);
  // The same thirteen spaces go before the trailing note on both AllowedIPs lines, so the two
  // texts match in layout.
  const std::string commentGap(13, ' ');

  std::string local;
  local += "[Interface]\n";
  local += "# PublicKey = " + m.localPublic() + "\n";
  local += "PrivateKey = " + m.localPrivate() + "\n";
  local += "Address = " + m.localAddress() + "\n";
  local += "\n";
  // Adds the LF that hookGuidance lacks, so every line stays LF-terminated before the blank line
  // that follows.
  local += std::string(hookGuidance) + "\n";
  local += "\n";
  local += "[Peer]\n";
  local += "PublicKey = " + m.remotePublic() + "\n";
  local += "PresharedKey = " + m.preshared() + "\n";
  local += "AllowedIPs = " + m.remoteAddress() + commentGap + "# what this tunnel carries\n";
  local += "Endpoint = " + std::string(endpointHost) + ":" + port + "\n";
  // Both texts set a keepalive of 25, which WireGuard reads as seconds.
  local += "PersistentKeepalive = 25\n";

  std::string remote;
  remote += "[Interface]\n";
  remote += "# The far side of " + named + ". Give this file to that machine.\n";
  remote += "# PublicKey = " + m.remotePublic() + "\n";
  remote += "PrivateKey = " + m.remotePrivate() + "\n";
  remote += "Address = " + m.remoteAddress() + "\n";
  remote += "ListenPort = " + port + "\n";
  remote += "\n";
  remote += "[Peer]\n";
  remote += "# " + named + "\n";
  remote += "PublicKey = " + m.localPublic() + "\n";
  remote += "PresharedKey = " + m.preshared() + "\n";
  remote += "AllowedIPs = " + m.localAddress() + commentGap + "# the local side's interface address\n";
  remote += "PersistentKeepalive = 25\n";
  // The far end's Endpoint stays commented out, with sixteen spaces before its note, so that side
  // never dials unless the user fills it in.
  remote += "# Endpoint =" + std::string(16, ' ') + "# only if this end can be reached inbound\n";
  return {std::move(local), std::move(remote)};
}

}  // namespace Template
