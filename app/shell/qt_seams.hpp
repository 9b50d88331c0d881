#pragma once
// The Qt event loop behind the Qt-free seams: jobs posted to the main
// thread, and the settings store. Timers are the event loop's timeline's.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

#include <sys/types.h>

#include "link/link.hpp"
#include "seams/seams.hpp"
#include "seams/timeline.hpp"
#include "shell/app_delegate.hpp"
#include "visual/animation.hpp"
#include "defaults/defaults.hpp"
#include "observers/lifetime.hpp"

namespace QtSeams {

// Posts each job to the application's thread; callable from any thread.
// Jobs handed over once the application object is gone are dropped.
seams::Executor executor();

}  // namespace QtSeams

// The user's settings in QSettings (the application's organisation and
// name pick the file). A write is seen at once and saved after `idleSecs`
// without further writes (and at the latest when this object goes), so a
// burst of writes costs one rewrite. Each save makes the file the user's
// alone (0600). A save that fails is told to `errors` once, until a save
// succeeds again; what could not be read of the file is no failed save,
// nor are writes another settings object saved first.
class SettingsDefaults final : public Defaults {
 public:
  static constexpr double idleSecs = 1.0;

  // `timeline` times the pause a save waits for; none: each write saves at
  // once.
  explicit SettingsDefaults(AppDelegate::ErrorSink errors = Link::standardError,
                            seams::Timeline* timeline = &Motion::eventLoop());
  // The settings in `file`, for tests.
  SettingsDefaults(const QString& file, AppDelegate::ErrorSink errors,
                   seams::Timeline* timeline = &Motion::eventLoop());
  // Saves what is not saved yet.
  ~SettingsDefaults() override;
  SettingsDefaults(const SettingsDefaults&) = delete;
  SettingsDefaults& operator=(const SettingsDefaults&) = delete;

  std::optional<bool> boolean(std::string_view key) const override;
  void setBoolean(std::string_view key, bool value) override;
  std::optional<std::string> text(std::string_view key) const override;
  void setText(std::string_view key, std::string value) override;
  std::optional<std::vector<std::string>> texts(std::string_view key) const override;
  void setTexts(std::string_view key, std::vector<std::string> value) override;
  std::optional<double> number(std::string_view key) const override;
  void setNumber(std::string_view key, double value) override;
  std::optional<Bytes> bytes(std::string_view key) const override;
  void setBytes(std::string_view key, Bytes value) override;
  void remove(std::string_view key) override;

  // Saves now what is not saved yet (at quit, and for tests).
  void save();

 private:
  // After each write: the save waits for a pause.
  void later(std::string_view key);

  // Which file stands at the settings' path: its device, number and time
  // of last change.
  struct Written {
    dev_t device;
    ino_t number;
    time_t seconds;
    long nanoseconds;
    bool operator==(const Written&) const = default;
  };
  std::optional<Written> written() const;

  std::unique_ptr<QObject> held_;
  mutable QSettings settings_;
  AppDelegate::ErrorSink errors_;
  seams::Timeline* timeline_;
  bool complained_ = false;
  bool unsaved_ = false;
  // The file as it stood at the last write; the writes are saved once
  // another file stands in its place.
  std::optional<Written> writtenOver_;
  // Each write's timer carries the count of writes so far; only the one
  // of the last write saves.
  unsigned long writes_ = 0;
  Lifetime alive_;
};
