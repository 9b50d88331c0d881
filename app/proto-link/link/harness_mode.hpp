#pragma once
// Whether the app runs in harness mode: BRAMBLECOT_SOCKET names a socket
// (an empty value does not), so the socket has been moved. The services,
// the shell and the menu-bar icon each behave a little differently then.

#include <cstdlib>

inline bool harnessMode() {
  const char* socket = std::getenv("BRAMBLECOT_SOCKET");
  return socket && *socket;
}
