// The install as another process sees it, for the tests:
//   install_probe blocked BUNDLE          prints blocked()'s reason, or "none",
//                                         for an app running from BUNDLE
//   install_probe prepare IMAGE VERSION ID TEAM TARGET CACHE
//                                         prints "ready INCOMING" or "refused WHY"
//   install_probe handover TARGET INCOMING
//                                         hands over for this process, prints
//                                         the script's process id, then waits
//                                         for a signal

#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

#include "settings-update/install.hpp"

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "blocked" && argc == 3) {
    Install::Steps steps = Install::system();
    steps.running = [bundle = std::string(argv[2])] { return std::optional<std::string>(bundle); };
    const auto reason = Install(steps).blocked();
    std::printf("%s", reason ? reason->c_str() : "none");
    return 0;
  }
  if (command == "prepare" && argc == 8) {
    const auto prepared = Install(Install::system(argv[7])).prepare(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (prepared) {
      std::printf("ready %s", prepared->incoming.c_str());
    } else {
      std::printf("refused %s", prepared.error().why.c_str());
    }
    return 0;
  }
  if (command == "handover" && argc == 4) {
    const pid_t script = Install().handOver(Install::Prepared{argv[3], argv[2], "2.0"});
    std::printf("%d\n", static_cast<int>(script));
    std::fflush(stdout);
    for (;;) ::pause();
  }
  std::fprintf(stderr, "install_probe: unknown command\n");
  return 2;
}
