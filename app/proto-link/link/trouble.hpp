#pragma once
// Why the daemon cannot be reached. Declared on its own so that the link can
// produce it without seeing the model; `Daemon::Trouble` names this type.

#include <string>
#include <variant>

struct DaemonTrouble {
  // Any failure other than the two below; the words are shown as they stand.
  struct Silent {
    std::string words;
    bool operator==(const Silent&) const = default;
  };
  // Nothing accepts connections at the socket path.
  struct NotRunning {
    bool operator==(const NotRunning&) const = default;
  };
  // The socket exists but this user may not connect.
  struct NotPermitted {
    bool operator==(const NotPermitted&) const = default;
  };

  std::variant<Silent, NotRunning, NotPermitted> kind;

  static DaemonTrouble silent(std::string words) { return {Silent{std::move(words)}}; }
  static DaemonTrouble notRunning() { return {NotRunning{}}; }
  static DaemonTrouble notPermitted() { return {NotPermitted{}}; }

  bool isSilent() const { return std::holds_alternative<Silent>(kind); }
  bool isNotRunning() const { return std::holds_alternative<NotRunning>(kind); }
  bool isNotPermitted() const { return std::holds_alternative<NotPermitted>(kind); }
  // The words of a `silent` trouble; empty for the other cases.
  const std::string& words() const;

  bool operator==(const DaemonTrouble&) const = default;
};
