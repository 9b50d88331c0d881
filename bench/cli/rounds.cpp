// Times whole processes in turn, round after round: each round runs every
// command once, in the order given, so a change of load on a shared
// machine falls on all of them alike (hyperfine runs each command's runs
// one after the other). Prints, per command, the wall time from fork to
// reaping (median and mean), the user and system time the kernel charged
// it and its minor page faults, as means over the rounds.
//
//   bramblecot-cli-rounds ROUNDS COMMAND...
//
// Each COMMAND is one argument: a program's path and its words, split at
// spaces, run without a shell, its output thrown away. Ten rounds run first
// and are not counted.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Figures {
  std::vector<double> wall, user, system, faults;
};

double ms(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

double mean(const std::vector<double>& values) {
  double total = 0;
  for (double value : values) total += value;
  return values.empty() ? 0 : total / static_cast<double>(values.size());
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `words` once; false when it could not be run or did not end with 0.
bool runOnce(const std::vector<std::string>& words, Figures* into) {
  std::vector<char*> argv;
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  const auto end = std::chrono::steady_clock::now();
  if (into) {
    into->wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    into->user.push_back(ms(usage.ru_utime));
    into->system.push_back(ms(usage.ru_stime));
    into->faults.push_back(static_cast<double>(usage.ru_minflt));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 2 ? std::atoi(argv[1]) : 0;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: bramblecot-cli-rounds ROUNDS COMMAND...\n");
    return 2;
  }
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> commands;
  for (int i = 2; i < argc; ++i) {
    std::istringstream split(argv[i]);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    if (words.empty()) continue;
    names.push_back(argv[i]);
    commands.push_back(std::move(words));
  }
  std::vector<Figures> figures(commands.size());
  for (int round = -10; round < rounds; ++round) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (!runOnce(commands[i], round < 0 ? nullptr : &figures[i])) {
        std::fprintf(stderr, "bramblecot-cli-rounds: %s failed\n", names[i].c_str());
        return 1;
      }
    }
  }
  std::printf("| command | wall median | wall mean | user | system | minor faults |\n");
  std::printf("|:---|---:|---:|---:|---:|---:|\n");
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Figures& f = figures[i];
    std::printf("| `%s` | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.0f |\n", names[i].c_str(), median(f.wall),
                mean(f.wall), mean(f.user), mean(f.system), mean(f.faults));
  }
  return 0;
}
