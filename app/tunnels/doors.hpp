#pragma once
// Which sheet or panel the main window should show. The delegate, the menu
// commands and notifications write it; the tunnels pane reads and clears it.
// A setter tells its watchers only when the value really changes.

#include <functional>
#include <optional>
#include <string>

#include "observers/observers.hpp"

class Doors {
 public:
  enum class Field { importing, showingCode, opening, renewing };
  using Changed = Observers<Field>;

  Doors() = default;
  Doors(const Doors&) = delete;
  Doors& operator=(const Doors&) = delete;

  bool importing() const { return importing_; }
  bool showingCode() const { return showingCode_; }
  // A tunnel a notification asked to show; the pane acts on it and clears it.
  const std::optional<std::string>& opening() const { return opening_; }
  // A tunnel whose renewal a notification asked for; cleared the same way.
  const std::optional<std::string>& renewing() const { return renewing_; }

  void setImporting(bool value);
  void setShowingCode(bool value);
  void setOpening(std::optional<std::string> value);
  void setRenewing(std::optional<std::string> value);

  [[nodiscard]] Changed::Watch watch(std::function<void(Field)> told) { return changed_.watch(std::move(told)); }

 private:
  template <class T>
  void change(T& field, T value, Field which);

  bool importing_ = false;
  bool showingCode_ = false;
  std::optional<std::string> opening_;
  std::optional<std::string> renewing_;

  Changed changed_;
};
