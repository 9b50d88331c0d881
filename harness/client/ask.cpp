// bramblecot-harness-ask: sends lines to the daemon's socket (or, with
// --control, to the harness's control channel) and prints each reply line.
// For the demo and for poking at a running harness by hand.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "client/harness_client.hpp"

int main(int argc, char** argv) {
  std::optional<std::string> socket;
  std::optional<std::string> control;
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--socket" || arg == "--control") && i + 1 < argc) {
      (arg == "--socket" ? socket : control) = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::cout << "usage: bramblecot-harness-ask [--socket PATH | --control PATH] LINE...\n"
                   "  Sends each LINE and prints its reply. The socket defaults to $BRAMBLECOT_SOCKET.\n";
      return 0;
    } else {
      lines.push_back(arg);
    }
  }
  if (!socket && !control) {
    if (const char* env = std::getenv("BRAMBLECOT_SOCKET")) socket = env;
  }
  if ((!socket && !control) || lines.empty()) {
    std::cerr << "usage: bramblecot-harness-ask [--socket PATH | --control PATH] LINE...\n";
    return 2;
  }
  try {
    harness::LineConnection connection(control ? *control : *socket);
    for (const auto& line : lines) std::cout << connection.exchange(line) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "bramblecot-harness-ask: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
