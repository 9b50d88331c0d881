#include "shell/qt_seams.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

QString keyOf(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

seams::Executor QtSeams::executor() {
  return [](seams::Job job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
  };
}

seams::Scheduler QtSeams::scheduler() {
  return [](seams::Seconds delay, seams::Job job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(delay < seams::Seconds(0) ? seams::Seconds(0) : delay);
    QTimer::singleShot(wait, app, std::move(job));
  };
}

AppDelegate::Repeater QtSeams::repeater() {
  return [](seams::Seconds interval, seams::Job job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    auto* timer = new QTimer(app);
    timer->setInterval(std::chrono::ceil<std::chrono::milliseconds>(interval));
    QObject::connect(timer, &QTimer::timeout, app, std::move(job));
    timer->start();
  };
}

SettingsDefaults::SettingsDefaults(AppDelegate::ErrorSink errors) : errors_(std::move(errors)) {}

SettingsDefaults::SettingsDefaults(const QString& file, AppDelegate::ErrorSink errors)
    : settings_(file, QSettings::NativeFormat), errors_(std::move(errors)) {}

void SettingsDefaults::save() {
  settings_.sync();
  if (settings_.status() == QSettings::NoError) {
    complained_ = false;
    return;
  }
  // Flags such as "offered once" would otherwise be lost without a word.
  if (complained_ || !errors_) return;
  complained_ = true;
  const char* why = settings_.status() == QSettings::AccessError ? "it cannot be written" : "its format is broken";
  errors_("bramblecot (settings): the settings could not be saved to " + settings_.fileName().toStdString() + ": " +
          why + "\n");
}

std::optional<bool> SettingsDefaults::boolean(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid()) return std::nullopt;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // Text-backed stores give "true" and "false" back as strings.
  const QString text = value.toString();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return std::nullopt;
}

void SettingsDefaults::setBoolean(std::string_view key, bool value) {
  settings_.setValue(keyOf(key), value);
  save();
  wrote(key);
}

std::optional<std::string> SettingsDefaults::text(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsDefaults::setText(std::string_view key, std::string value) {
  settings_.setValue(keyOf(key), QString::fromStdString(value));
  save();
  wrote(key);
}

std::optional<std::vector<std::string>> SettingsDefaults::texts(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid()) return std::nullopt;
  // A text-backed store gives a one-item list back as a plain string.
  if (value.typeId() == QMetaType::QString) return std::vector<std::string>{value.toString().toStdString()};
  if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList) return std::nullopt;
  std::vector<std::string> out;
  for (const QString& item : value.toStringList()) out.push_back(item.toStdString());
  return out;
}

void SettingsDefaults::setTexts(std::string_view key, std::vector<std::string> value) {
  QStringList list;
  for (const std::string& item : value) list.append(QString::fromStdString(item));
  settings_.setValue(keyOf(key), list);
  save();
  wrote(key);
}

std::optional<double> SettingsDefaults::number(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok) return std::nullopt;
  return number;
}

void SettingsDefaults::setNumber(std::string_view key, double value) {
  settings_.setValue(keyOf(key), value);
  save();
  wrote(key);
}

std::optional<Defaults::Bytes> SettingsDefaults::bytes(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid() || value.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray data = value.toByteArray();
  return Bytes(data.begin(), data.end());
}

void SettingsDefaults::setBytes(std::string_view key, Bytes value) {
  settings_.setValue(keyOf(key), QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size())));
  save();
  wrote(key);
}

void SettingsDefaults::remove(std::string_view key) {
  settings_.remove(keyOf(key));
  save();
  wrote(key);
}
