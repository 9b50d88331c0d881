#pragma once
// The plain values the "Edit tunnels" panel and its rows work on: one
// tunnel's words, flags and actions (`PolicyEntry`), one exception as a row
// shows it (`PolicyPlace`), and what a row tells the editor it hosts
// (`RowName`). No widgets: the views an entry carries are makers the widget
// layer supplies, called only when a row shows them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "visual/symbol_names.hpp"

class QWidget;

// Builds a view when a row shows it; the row takes ownership.
using ViewMaker = std::function<QWidget*()>;

// A view the row keeps while its entry lives: made once, then brought up to
// date from each fresher entry, so what the user is doing with it (a popped
// menu, a press held, a tooltip on its way) outlives the daemon's reports.
// Without `update` the row makes the view afresh from every entry.
struct KeptView {
  KeptView() = default;
  template <typename Make>
  requires std::is_invocable_r_v<QWidget*, Make&> KeptView(
      Make make, std::function<void(QWidget*)> update = {})  // NOLINT: a bare maker converts
      : make(std::move(make)), update(std::move(update)) {}

  ViewMaker make;
  // Given a view `make` built, for this entry or an older one.
  std::function<void(QWidget*)> update;
  explicit operator bool() const { return static_cast<bool>(make); }
};

// One exception: a network where the tunnel does not come up on its own.
struct PolicyPlace {
  std::string id;
  std::string words;
  std::string symbol;
  bool operator==(const PolicyPlace&) const = default;
};

// What a row tells the editor it hosts, so that saving the editor first
// commits a name typed in the row. `moved` is asked when the editor saves,
// so it follows the typing after the editor was made.
struct RowName {
  std::function<bool()> moved = [] { return false; };  // the typed name differs from the tunnel's
  std::function<void()> keep = [] {};
  // Tells `heard` each time `moved` turns, while the typing goes on, for as
  // long as the handle it gives is kept: the editor's Save follows it.
  std::function<std::shared_ptr<void>(std::function<void()> heard)> follow = [](std::function<void()>) {
    return std::shared_ptr<void>();
  };
};

// One tunnel's row. Built fresh by the pane after every change; the panel
// never alters one, every effect goes through its actions.
struct PolicyEntry {
  using Refusal = std::optional<std::string>;
  // Gives the share link, or nothing when none can be made.
  using CodeAction = std::function<void(std::function<void(std::optional<std::string>)> done)>;
  // Builds the editor shown inside the row; `close` folds it away.
  using EditorMaker = std::function<QWidget*(std::function<void()> close, RowName name)>;

  // The symbol that marks a tunnel that comes up on its own.
  static constexpr const char* autoOnMark = Symbols::autostartstop;

  std::string id;         // the tunnel's name: the row's identity
  std::string label;      // the title shown
  std::string note = {};  // the line under the title
  std::optional<std::string> flag = std::nullopt;
  // When `label` equals it, the tunnel counts as unnamed.
  std::optional<std::string> interface = std::nullopt;
  bool purchased = false;
  bool ended = false;  // a purchased tunnel's term has ended
  std::string endedWords = "Term ended";
  std::function<void()> renew = {};  // empty: the ended words are not a button
  // Nothing until a policy has been read: then no auto switch and no edit.
  std::optional<bool> autoOn = std::nullopt;
  std::vector<PolicyPlace> except = {};
  std::function<Refusal(const std::string&)> rename = [](const std::string&) -> Refusal { return std::nullopt; };
  std::function<Refusal(bool)> setAutoOn = [](bool) -> Refusal { return std::nullopt; };
  std::function<void(const PolicyPlace&)> forget = [](const PolicyPlace&) {};
  KeptView adding = {};
  CodeAction code = {};  // empty: no code control
  std::string codeSays = {};
  std::string noCode = {};
  // The words of the network this machine is on; that exception shows in force.
  std::optional<std::string> here = std::nullopt;
  ViewMaker waiting = {};
  std::string editSymbol = Symbols::pencil;
  std::string editSays = "Edit name";
  EditorMaker editor = {};
};
