#pragma once
// Which sheet or panel the main window should show. The delegate, the menu
// commands and notifications write it; the tunnels pane reads and clears it.
// A setter tells observers only when the value really changes.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

class Doors {
 public:
  enum class Field { importing, showingCode, opening, renewing };
  using Observer = std::function<void(Field)>;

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

  std::size_t observe(Observer observer);
  void unobserve(std::size_t token);

 private:
  template <class T>
  void change(T& field, T value, Field which);

  bool importing_ = false;
  bool showingCode_ = false;
  std::optional<std::string> opening_;
  std::optional<std::string> renewing_;

  std::map<std::size_t, Observer> observers_;
  std::size_t nextObserver_ = 0;
};
