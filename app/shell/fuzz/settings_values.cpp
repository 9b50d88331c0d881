// The settings file is the user's to edit, and another program of theirs
// may write it. Whatever bytes it holds, every value of every kind reads
// without crashing, and what one reading gives the next gives again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "fuzz/check.hpp"
#include "shell/qt_seams.hpp"

// A value the file spells as a serialised list or array may claim any
// length, and Qt reserves room for all of it before it reads one item; the
// items then run out and the value reads as nothing. In the app a request
// the system cannot meet fails, and one it can meet costs address space
// alone, never touched. Under the sanitizer's allocator the first would end
// the run, and the second costs the sanitizer a write over the block's
// whole shadow at each allocation and free: seconds and a hundred MB for a
// file of a hundred bytes, spent in Qt's reading, which is not this
// target's to test. So any request past 64 MB fails here, as on a machine
// that cannot meet it: the value reads the same (nothing), and the store's
// every reading of it, and of every other value, still runs. The freed
// memory the sanitizer holds back is kept small too.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64:quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const char* tmp = std::getenv("TMPDIR");
  const std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-settings-" + std::to_string(::getpid()) +
                           ".conf";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(input.data(), std::streamsize(input.size()));
  {
    QStringList keys = QSettings(QString::fromStdString(file), QSettings::NativeFormat).allKeys();
    // The keys the app reads, whether the file holds them or not.
    keys << "planeOrigin"
         << "planeTrust"
         << "themeChoice"
         << "restingPlateHeight"
         << "knownNetworks";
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
