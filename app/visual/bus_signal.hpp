#pragma once
// Following a D-Bus signal, with its failure said. QDBusConnection::connect
// answers false, and nothing else, when it cannot follow a signal: a bus
// that is gone, or a slot whose parameters Qt D-Bus cannot match (it looks
// each type up by name, so a type not yet registered fails it). Left
// unchecked, the app would never hear the signal and never say why.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <functional>
#include <string_view>

class QObject;

namespace BusSignal {

// Where the line goes: standard error, in one write.
void standardError(std::string_view line);

// Connects `name` of `interface` from `service` on `path` to `slot` (a
// SLOT(...) string) of `receiver`. True when the bus follows it. False on
// a bus that is not connected, with no word; false with one line to
// `errors` when a connected bus does not follow it: `unseen`, what the app
// misses for it in words ("changes to the desktop's settings go unseen"),
// and the signal.
bool follow(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
            const QString& name, QObject* receiver, const char* slot, std::string_view unseen,
            const std::function<void(std::string_view)>& errors = standardError);

// Connects the bus's word that `service` started, went or changed hands
// (NameOwnerChanged, for that name alone) to `slot` of `receiver`, which
// takes the name, its old owner and its new one; as `follow` otherwise.
bool followOwner(QDBusConnection& bus, const QString& service, QObject* receiver, const char* slot,
                 std::string_view unseen, const std::function<void(std::string_view)>& errors = standardError);

// Makes `call`, which asks a service to send its signals at all (systemd's
// Subscribe), and once it is answered, while `context` lives, says in one
// line to `errors` when it was refused or never answered: `unseen` and the
// call, with the error's name. A service that is not on the bus, or no bus,
// says nothing.
void subscribe(QDBusConnection& bus, const QDBusMessage& call, QObject* context, std::string_view unseen,
               const std::function<void(std::string_view)>& errors = standardError);

}  // namespace BusSignal
