#pragma once
// The Qt event loop behind the Qt-free seams: jobs posted to the main
// thread, one-shot and repeating timers, and the settings store.

#include <QSettings>

#include "link/seams.hpp"
#include "shell/app_delegate.hpp"
#include "shell/defaults.hpp"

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
// name pick the file).
class SettingsDefaults final : public Defaults {
 public:
  std::optional<bool> boolean(std::string_view key) const override;
  void setBoolean(std::string_view key, bool value) override;
  std::optional<std::string> text(std::string_view key) const override;
  void setText(std::string_view key, std::string value) override;
  std::optional<std::vector<std::string>> texts(std::string_view key) const override;
  void setTexts(std::string_view key, std::vector<std::string> value) override;
  std::optional<double> number(std::string_view key) const override;
  void setNumber(std::string_view key, double value) override;
  void remove(std::string_view key) override;

 private:
  mutable QSettings settings_;
};
