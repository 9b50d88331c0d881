#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "front.hpp"

// Standard output keeps the default SIGPIPE action: `bramblecot status | head`
// ends quietly, as other tools do. Only the control socket suppresses the
// signal, per write.
int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  auto outcome = cli::run(words);
  // Output that could not be written is a failure, not a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int number = errno;
    if (outcome) {
      outcome = std::unexpected("writing to standard output: " + cli::SystemError::fromErrno(number).text());
    }
  }
  if (outcome) return 0;
  std::string line = "error: " + outcome.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}
