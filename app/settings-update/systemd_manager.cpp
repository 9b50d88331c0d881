/*
 * Drives the daemon's systemd unit through the manager object on the system bus without ever
 * waiting on a reply. Every call's watcher is a child of `calls_`, so no reply lands after the
 * manager is gone. `refresh` keeps `engine_` and `known_` current and tells `changes` only when
 * the state moves. Registering checks the carried unit and its program for other writers, asks the
 * unit's state, then has `run` send a chain of steps one at a time. Both registering and
 * unregistering ask the state again before answering.
 */
#include "settings-update/systemd_manager.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

const QString systemdService = QStringLiteral("org.freedesktop.systemd1");
const QString path = QStringLiteral("/org/freedesktop/systemd1");
const QString manager = QStringLiteral("org.freedesktop.systemd1.Manager");

QDBusMessage call(const char* method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(systemdService, path, manager, QString::fromLatin1(method));
  message.setArguments(arguments);
  // The desktop's polkit agent may ask for a password.
  message.setInteractiveAuthorizationAllowed(true);
  return message;
}

// Words when `where` may be written by anyone but root and `trusted`.
std::optional<std::string> writable(const std::filesystem::path& where, uid_t trusted) {
  struct stat info {};
  if (::lstat(where.c_str(), &info) != 0) return where.string() + ": cannot be looked at";
  // Any owner but root and `trusted` is refused outright, whatever the mode.
  if (info.st_uid != 0 && info.st_uid != trusted) return where.string() + " belongs to another user";
  // A root-owned folder with the sticky bit (/tmp) lets no one else move
  // what lies in it.
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) && info.st_uid == 0) return std::nullopt;
  // Otherwise, write permission for the group or for others is refused; an entry that only its
  // owner can write passes.
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return where.string() + " may be written by other users";
  return std::nullopt;
}

// The file and every folder above it.
std::optional<std::string> writableAlong(const std::filesystem::path& file, uid_t trusted) {
  // Walks from the file up to the root, for example /a/b/unit, then /a/b, /a and /, and returns
  // the first entry's words. The root is checked before the walk ends, since it is the one path
  // that is its own parent.
  for (std::filesystem::path at = file;; at = at.parent_path()) {
    if (auto words = writable(at, trusted)) return words;
    if (at == at.parent_path()) return std::nullopt;
  }
}

// The program of the unit's ExecStart line, without its prefix characters.
std::optional<std::string> execStart(const std::string& unitFile) {
  std::ifstream in(unitFile);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ExecStart=", 0) != 0) continue;
    std::string rest = line.substr(10);
    // Skips systemd's prefix characters and leading blanks, so "ExecStart=-/usr/bin/x --y" gives
    // "/usr/bin/x". A line with nothing after them gives nullopt.
    const auto start = rest.find_first_not_of("@-:+! \t");
    if (start == std::string::npos) return std::nullopt;
    rest = rest.substr(start);
    return rest.substr(0, rest.find_first_of(" \t"));
  }
  return std::nullopt;
}

}  // namespace

struct SystemdManager::Step {
  const char* method;
  QVariantList arguments;
};

SystemdManager::SystemdManager(QDBusConnection bus, std::string bundle, uid_t trusted,
                               const std::function<void(std::string_view)>& errors)
    : bus_(std::move(bus)), bundle_(std::move(bundle)), trusted_(trusted) {
  // Each signal restarts this zero-interval single-shot timer, so a burst that arrives before the
  // event loop fires it ends in one `refresh`.
  again_.setSingleShot(true);
  again_.setInterval(0);
  QObject::connect(&again_, &QTimer::timeout, calls_.get(), [this] { refresh(); });
  // systemd sends its signals on the system bus only while some client
  // has subscribed.
  const char* unseen = "changes to the daemon's unit go unseen";
  BusSignal::subscribe(bus_, QDBusMessage::createMethodCall(systemdService, path, manager, QStringLiteral("Subscribe")),
                       calls_.get(), unseen, errors);
  for (const char* signal : {"UnitFilesChanged", "Reloading"})
    BusSignal::follow(bus_, systemdService, path, manager, QString::fromLatin1(signal), &again_, SLOT(start()), unseen,
                      errors);
  refresh();
}

SystemdManager::~SystemdManager() {
  for (const char* signal : {"UnitFilesChanged", "Reloading"})
    bus_.disconnect(systemdService, path, manager, QString::fromLatin1(signal), &again_, SLOT(start()));
}

// Outside any bundle the app carries no unit.
std::string SystemdManager::carried() const {
  return bundle_.empty() ? std::string() : (std::filesystem::path(bundle_) / carriedPath).string();
}

std::optional<std::string> SystemdManager::untrusted(const std::string& unitFile, uid_t trusted) {
  const std::filesystem::path file = std::filesystem::absolute(unitFile);
  if (auto words = writableAlong(file, trusted)) return words;
  const auto program = execStart(file.string());
  // The program must be named by an absolute path; a missing or relative name is refused rather
  // than walked.
  if (!program || program->empty() || (*program)[0] != '/') return file.string() + " names no program to run";
  return writableAlong(*program, trusted);
}

Services::Engine SystemdManager::status() { return engine_; }

Services::Engine SystemdManager::engineOf(const QDBusMessage& reply) const {
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    // Only "enabled" counts as running; any other state systemd reports, such as "disabled" or
    // "static", reads as absent.
    return reply.arguments().first().toString() == QLatin1String("enabled") ? Services::Engine::running
                                                                            : Services::Engine::absent;
  }
  // When systemd knows no such unit, a carried file means `enroll` can link it, so the state is
  // absent; otherwise it is notCarried. A failed filesystem check lands in `error` and reads as
  // not carried.
  if (reply.errorName() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit")) {
    std::error_code error;
    return std::filesystem::is_regular_file(carried(), error) ? Services::Engine::absent : Services::Engine::notCarried;
  }
  return Services::Engine::absent;
}

void SystemdManager::askState(std::function<void(const QDBusMessage&)> then) {
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call("GetUnitFileState", {QString::fromLatin1(unit)})),
                                              calls_.get());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, calls_.get(),
                   [then = std::move(then)](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     then(done->reply());
                   });
}

void SystemdManager::refresh() {
  // Each ask takes a new number, and only a reply to the newest is applied. With asks 1 and 2 in
  // flight, 1's reply is dropped whenever it comes.
  const unsigned ask = ++asked_;
  askState([this, ask](const QDBusMessage& reply) {
    if (ask != asked_) return;
    const Services::Engine engine = engineOf(reply);
    // The first reply always tells, even when it equals the default `absent`, because `known_`
    // turns true with it.
    const bool moved = !known_ || engine != engine_;
    engine_ = engine;
    known_ = true;
    if (moved) changes.tell();
  });
}

void SystemdManager::run(std::vector<Step> steps, Services::Answer answer) {
  // Each step is sent only after the previous one's reply; an emptied list answers success with
  // nullopt.
  if (steps.empty()) return answer(std::nullopt);
  const Step step = steps.front();
  steps.erase(steps.begin());
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call(step.method, step.arguments), -1), calls_.get());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [this, steps = std::move(steps), answer = std::move(answer)](QDBusPendingCallWatcher* done) mutable {
                     done->deleteLater();
                     // The first failing step answers with systemd's error message, and the
                     // remaining steps are never sent.
                     if (done->isError()) return answer(done->error().message().toStdString());
                     run(std::move(steps), std::move(answer));
                   });
}

void SystemdManager::enroll(Services::Answer answer) {
  std::error_code error;
  const std::string file = carried();
  const bool carries = std::filesystem::is_regular_file(file, error);
  // Root never runs what this user can change.
  if (carries) {
    if (auto words = untrusted(file, trusted_)) return answer("refused to register the daemon: " + *words);
  }
  // Whatever the outcome, the unit's state is asked again after.
  Services::Answer then = [this, answer = std::move(answer)](std::optional<std::string> words) {
    refresh();
    answer(std::move(words));
  };
  askState([this, carries, file, then = std::move(then)](const QDBusMessage& state) mutable {
    const QString name = QString::fromLatin1(unit);
    std::vector<Step> steps;
    // A unit systemd lacks is first linked from the bundle. Without a carried file the request
    // fails before any call is made.
    if (state.errorName() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit")) {
      if (!carries) return then("the daemon's unit is not installed and this app does not carry it");
      steps.push_back({"LinkUnitFiles", {QStringList{QString::fromStdString(file)}, false, true}});
    }
    // Enabled persistently with force, then a manager reload, then started in replace mode, all in
    // this order through `run`.
    steps.push_back({"EnableUnitFiles", {QStringList{name}, false, true}});
    steps.push_back({"Reload", {}});
    steps.push_back({"StartUnit", {name, QStringLiteral("replace")}});
    run(std::move(steps), std::move(then));
  });
}

void SystemdManager::withdraw(Services::Answer answer) {
  const QString name = QString::fromLatin1(unit);
  run({{"StopUnit", {name, QStringLiteral("replace")}}, {"DisableUnitFiles", {QStringList{name}, false}}},
      [this, answer = std::move(answer)](std::optional<std::string> words) {
        refresh();
        answer(std::move(words));
      });
}
