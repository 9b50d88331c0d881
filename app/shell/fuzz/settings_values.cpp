// The settings file is the user's to edit, and another program of theirs
// may write it. Whatever bytes it holds, every value of every kind reads
// without crashing, and what one reading gives the next gives again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "fuzz/check.hpp"
#include "shell/qt_seams.hpp"

// A value the file spells as a serialised list or array may claim any
// length; Qt then asks for that much memory at once, and in the app a
// request the system cannot meet fails and the value reads as nothing (the
// same inputs replayed without the sanitizers run in a few MB). Under the
// sanitizer's allocator, and libFuzzer's limit on one allocation, such a
// request would end the run (or be met, and the sanitizer's allocator
// touch gigabytes); this target has any request past 1 GB fail as it does
// on a machine that cannot meet it, and keeps the freed memory the
// sanitizer holds back small.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=1024:quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> arguments(*argv, *argv + *argc);
  static char noAllocationLimit[] = "-malloc_limit_mb=1048576";
  arguments.insert(arguments.begin() + 1, noAllocationLimit);
  arguments.push_back(nullptr);
  *argc = int(arguments.size() - 1);
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const char* tmp = std::getenv("TMPDIR");
  const std::string file =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-settings-" + std::to_string(::getpid()) + ".conf";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(input.data(), std::streamsize(input.size()));
  {
    QStringList keys = QSettings(QString::fromStdString(file), QSettings::NativeFormat).allKeys();
    // The keys the app reads, whether the file holds them or not.
    keys << "planeOrigin" << "planeTrust" << "themeChoice" << "restingPlateHeight" << "knownNetworks";
    SettingsDefaults defaults(QString::fromStdString(file), {});
    for (const QString& name : keys) {
      const std::string key = name.toStdString();
      fuzz::require(defaults.boolean(key) == defaults.boolean(key), "a flag reads the same twice", input);
      fuzz::require(defaults.text(key) == defaults.text(key), "a text reads the same twice", input);
      fuzz::require(defaults.texts(key) == defaults.texts(key), "a list reads the same twice", input);
      const auto number = defaults.number(key);
      (void)number;
      fuzz::require(defaults.bytes(key) == defaults.bytes(key), "data reads the same twice", input);
    }
  }
  std::remove(file.c_str());
  return 0;
}
