#pragma once
// One policy row's own state: the typed name and its refusal, edit and code
// modes, the auto-on refusal shown for 4 s, and the share link once drawn.
// Plain C++ on the main thread; the row widget draws it and forwards input.
// Every effect goes through the entry's actions.
//
// A fresh entry arrives for every row after each status; `take` swaps it in
// and keeps everything the user is doing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "observers/observers.hpp"
#include "observers/lifetime.hpp"
#include "seams/timeline.hpp"
#include "proto/status.hpp"
#include "tunnels/policy_entry.hpp"

class PolicyRowModel {
 public:
  static constexpr std::size_t nameChars = Proto::nameChars;
  static constexpr const char* tooLong = "A name is at most 128 characters.";
  static_assert(nameChars == 128, "tooLong names the number");
  static constexpr double stoppedHold = 4.0;  // seconds an auto-on refusal shows
  static constexpr double codeSide = 360;     // the widest code square

  enum class CodeShows { link, waiting, noCode };

  PolicyRowModel(PolicyEntry entry, bool startsEditing, seams::Timeline& timeline);
  PolicyRowModel(const PolicyRowModel&) = delete;
  PolicyRowModel& operator=(const PolicyRowModel&) = delete;

  // `told` runs after every change of state or entry, while the watch is held.
  [[nodiscard]] Observers<>::Watch watch(std::function<void()> told) { return changed_.watch(std::move(told)); }

  // --- Life.
  // Seeds the typed name once; opens edit mode on every appearance when
  // the row starts editing.
  void appear();
  // A fresh entry for the same tunnel. A new label replaces the typed text
  // only while the name box has no focus. Tells, and gives true, only when
  // the row shows the new entry otherwise than the old (see `alike`); else
  // the entry's actions are swapped in quietly.
  bool take(PolicyEntry entry);
  // Whether a row shows two entries alike: every word, flag and place
  // equal, and the same actions and views offered (what they capture aside).
  static bool alike(const PolicyEntry& a, const PolicyEntry& b);

  // --- Input.
  // The name box's text after a keystroke or paste: clears the refusal,
  // drops what a name must not carry (NameText::typeable), and cuts the
  // text to `nameChars` characters.
  void type(std::string text);
  void setNaming(bool naming);
  // A tap anywhere on the row takes focus from the name box.
  void tap();
  // The user pressed the add-exception control (a tap on it, or a key): the
  // next new exception an entry brings is theirs, to be shown to them.
  void reachAdd();
  void setWidth(double width);
  // Offers the typed name to the entry.
  void commit();
  void editAct();
  void codeAct();
  void flipAuto(bool on);
  void dismiss();
  // The name box did not take a paste: `words` show as its refusal until
  // the next keystroke.
  void refusePaste(std::string words) { say(std::move(words)); }
  // The editor's close action: leaves edit mode, then commits.
  void closeEditor();

  // --- State.
  const PolicyEntry& entry() const { return entry_; }
  const std::string& label() const { return label_; }
  bool seeded() const { return seeded_; }
  double width() const { return width_; }
  const std::optional<std::string>& refused() const { return refused_; }
  const std::optional<std::string>& stopped() const { return stopped_; }
  bool naming() const { return naming_; }
  bool showingCode() const { return showingCode_; }
  const std::optional<std::string>& link() const { return link_; }
  bool editing() const { return editing_; }
  // The id of the exception the user just added, once its entry came; the
  // row takes it to bring that exception into sight.
  std::optional<std::string> takeAdded() { return std::exchange(added_, std::nullopt); }
  // Holds nothing a row made afresh from the entry would not: no mode open,
  // nothing typed, refused, offered or drawn. Such a row can be let go and
  // made again without the user losing anything.
  bool atRest() const;

  // --- Derived.
  // What the name box shows of a label and takes as unchanged: the label as
  // every view shows it (Proto::shownName), empty when the label is exactly
  // the interface name. A longer label is never offered as a rename by
  // itself: its box holds the shown start, which commits as no change.
  std::string shownName(const std::string& label) const;
  // The plain name, and the name box's placeholder, as shown.
  std::string plainName() const { return Proto::shownName(entry_.label); }
  std::string placeholder() const { return Proto::shownName(entry_.interface.value_or(entry_.label)); }
  bool nameMoved() const;
  RowName rowName();
  // The typed name trimmed as it would be committed.
  std::string typed() const;
  double side() const { return width_ > 0 ? std::min(width_, codeSide) : codeSide; }
  CodeShows codeShows() const;

  bool showsNameBox() const { return editing_ && entry_.autoOn.has_value(); }
  bool showsNote() const { return !editing_; }
  bool showsSwitch() const { return entry_.autoOn.has_value() && !entry_.ended; }
  bool showsPills() const { return !entry_.ended; }
  bool showsEditPill() const { return showsPills() && entry_.autoOn.has_value(); }
  bool showsCodePill() const { return showsPills() && static_cast<bool>(entry_.code); }
  bool showsAdding() const { return showsPills() && entry_.autoOn == true && static_cast<bool>(entry_.adding); }
  bool showsExceptions() const {
    return !entry_.ended && entry_.autoOn == true && !entry_.except.empty() && !editing_ && !showingCode_;
  }
  bool showsEditor() const { return editing_ && static_cast<bool>(entry_.editor); }
  // The exception names the network this machine is on.
  bool enforced(const PolicyPlace& place) const { return entry_.here && *entry_.here == place.words; }

 private:
  void say(std::optional<std::string> words);
  void setStopped(std::optional<std::string> words);
  void draw();
  void tell();

  PolicyEntry entry_;
  bool startsEditing_;
  seams::Timeline& timeline_;

  std::string label_;
  bool seeded_ = false;
  double width_ = 0;
  std::optional<std::string> refused_;
  // The name the entry took last, until its label changes (to that name, or
  // back when the daemon refuses it). Offered again meanwhile, as when the
  // box loses focus to the sheet's Save that commits it too, it is not sent
  // twice; and it counts as kept, not moved.
  std::optional<std::string> offered_;
  std::optional<std::string> stopped_;
  bool naming_ = false;
  bool showingCode_ = false;
  std::optional<std::string> link_;
  bool noLink_ = false;
  bool editing_ = false;
  bool reaching_ = false;
  std::optional<std::string> added_;

  // Each change of `stopped` starts a new wait; an older one does nothing.
  std::uint64_t stoppedRun_ = 0;
  Observers<> changed_;
  // Waits and drawn links hold this weakly and do nothing once it is gone.
  Lifetime alive_;
};
