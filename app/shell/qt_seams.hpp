#pragma once
// The Qt event loop behind the Qt-free seams: jobs posted to the main
// thread, one-shot and repeating timers, and the settings store.

#include <QSettings>

#include "link/link.hpp"
#include "link/seams.hpp"
#include "shell/app_delegate.hpp"
#include "defaults/defaults.hpp"

namespace QtSeams {

// Posts each job to the application's thread; callable from any thread.
// Jobs handed over once the application object is gone are dropped.
seams::Executor executor();
// One-shot timers on the application's thread.
seams::Scheduler scheduler();
// A repeating timer owned by the application object.
AppDelegate::Repeater repeater();

}  // namespace QtSeams

// The user's settings in QSettings (the application's organisation and
// name pick the file). Every write is saved at once; a save that fails is
// told to `errors` once, until a save succeeds again.
class SettingsDefaults final : public Defaults {
 public:
  explicit SettingsDefaults(AppDelegate::ErrorSink errors = Link::standardError);
  // The settings in `file`, for tests.
  SettingsDefaults(const QString& file, AppDelegate::ErrorSink errors);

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

 private:
  void save();

  mutable QSettings settings_;
  AppDelegate::ErrorSink errors_;
  bool complained_ = false;
};
