#pragma once
// Runs the real `bramblecot` program for end-to-end tests: arguments, an
// environment, standard input from text, /dev/null or a pseudo-terminal, and
// standard output, standard error and exit status captured byte for byte.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;          // exit status, or 128 + signal
  long maxResidentKiB = 0;  // the program's peak resident memory
};

struct Launch {
  std::vector<std::string> args;                          // after the program name
  std::map<std::string, std::optional<std::string>> env;  // nullopt unsets
  std::optional<std::string> input;                       // piped standard input; none: /dev/null
  std::vector<std::string> prefix;                        // e.g. setpriv ... before the program
  std::string cwd;                                        // empty: the test's own
};

// The path of the program under test.
std::string toolPath();

// Runs the program to its end.
Outcome run(const Launch& launch);

// A running program whose output is read as it comes.
class Running {
 public:
  // With `terminal`, standard input, output and error are one pseudo-terminal.
  explicit Running(const Launch& launch, bool terminal = false);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // Reads until standard output (or the terminal) holds `text`; false when the
  // program ends first or the guard deadline passes.
  bool waitForOutput(const std::string& text, std::chrono::seconds guard = std::chrono::seconds(30));
  void write(const std::string& bytes);
  // Reads everything to the end and reaps the program.
  Outcome finish(std::chrono::seconds guard = std::chrono::seconds(30));

 private:
  bool pump(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;  // with a terminal, out_ is the master side and in_ == out_
  bool terminal_ = false;
  Outcome outcome_;
};

}  // namespace clitest
