#include "shell/qt_seams.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "observers/weakly.hpp"
#include "seams/timeline.hpp"
#include "visual/animation.hpp"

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

namespace {

// QSettings saves itself on the next turn of the event loop after a write;
// held here, so the store's own idle timer decides when.
class HeldSaves final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest; }
};

}  // namespace

SettingsDefaults::SettingsDefaults(AppDelegate::ErrorSink errors, seams::Timeline* timeline)
    : held_(std::make_unique<HeldSaves>()), errors_(std::move(errors)), timeline_(timeline) {
  settings_.installEventFilter(held_.get());
}

SettingsDefaults::SettingsDefaults(const QString& file, AppDelegate::ErrorSink errors, seams::Timeline* timeline)
    : held_(std::make_unique<HeldSaves>()),
      settings_(file, QSettings::NativeFormat),
      errors_(std::move(errors)),
      timeline_(timeline) {
  settings_.installEventFilter(held_.get());
}

SettingsDefaults::~SettingsDefaults() {
  alive_.end();
  save();
}

namespace {

// Makes the settings file the user's alone, empty when missing: QSettings
// keeps the mode of the file it replaces, and one made by an older build,
// or by another settings object, may be open to others. True when it made
// the file.
bool makePrivate(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0) {
    ::close(fd);
    return true;
  }
  struct stat status {};
  if (::lstat(name.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid() &&
      (status.st_mode & 07777) != 0600)
    (void)::chmod(name.constData(), 0600);
  return false;
}

}  // namespace

std::optional<SettingsDefaults::Written> SettingsDefaults::written() const {
  struct stat status {};
  if (::stat(QFile::encodeName(settings_.fileName()).constData(), &status) != 0) return std::nullopt;
  return Written{status.st_dev, status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

void SettingsDefaults::save() {
  if (!unsaved_) return;
  unsaved_ = false;
  const QString path = settings_.fileName();
  // A file made just now is no save.
  if (makePrivate(path)) writtenOver_ = written();
  settings_.sync();
  // QSettings' status keeps the first trouble it met for good, a line it
  // could not read included, so it cannot tell a save that worked. Every
  // save puts a new file in place, and any settings object of the app
  // saves what is pending when it starts, this one's writes included: the
  // writes were saved when the file was replaced after the last of them,
  // whoever replaced it.
  if (const auto now = written(); now && now != writtenOver_) {
    complained_ = false;
    return;
  }
  // The changes stay with QSettings; the next save tries them again. Flags
  // such as "offered once" would otherwise be lost without a word.
  unsaved_ = true;
  if (complained_ || !errors_) return;
  complained_ = true;
  errors_("bramblecot (settings): the settings could not be saved to " + path.toStdString() +
          ": it cannot be written\n");
}

void SettingsDefaults::later(std::string_view key) {
  unsaved_ = true;
  writtenOver_ = written();
  const unsigned long mark = ++writes_;
  if (timeline_) {
    timeline_->later(seams::Seconds(idleSecs), weakly(alive_, [this, mark] {
                       if (mark == writes_) save();
                     }));
  } else {
    save();
  }
  wrote(key);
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
  later(key);
}

std::optional<std::string> SettingsDefaults::text(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsDefaults::setText(std::string_view key, std::string value) {
  settings_.setValue(keyOf(key), QString::fromStdString(value));
  later(key);
}

std::optional<std::vector<std::string>> SettingsDefaults::texts(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid()) return std::nullopt;
  // A text-backed store gives a one-item list back as a plain string.
  if (value.typeId() == QMetaType::QString) return std::vector<std::string>{value.toString().toStdString()};
  if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList) return std::nullopt;
  // Read through a const list: a loop over the copy itself would detach it,
  // and a copy keeps the room its list reserved, which a list read from the
  // file may have reserved for millions of items it never held.
  const QStringList items = value.toStringList();
  std::vector<std::string> out;
  out.reserve(std::size_t(items.size()));
  for (const QString& item : items) out.push_back(item.toStdString());
  return out;
}

void SettingsDefaults::setTexts(std::string_view key, std::vector<std::string> value) {
  QStringList list;
  for (const std::string& item : value) list.append(QString::fromStdString(item));
  settings_.setValue(keyOf(key), list);
  later(key);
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
  later(key);
}

std::optional<Defaults::Bytes> SettingsDefaults::bytes(std::string_view key) const {
  const QVariant value = settings_.value(keyOf(key));
  if (!value.isValid() || value.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray data = value.toByteArray();
  return Bytes(data.begin(), data.end());
}

void SettingsDefaults::setBytes(std::string_view key, Bytes value) {
  settings_.setValue(keyOf(key), QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size())));
  later(key);
}

void SettingsDefaults::remove(std::string_view key) {
  settings_.remove(keyOf(key));
  later(key);
}
