#pragma once
// What the DNS privacy editor holds and decides: the draft being edited,
// the two domain boxes' texts and which has focus, the refusal of the last
// write, and when the next-start and cost notes show. It stores nothing:
// every change goes through the host's write. Qt-free; the widget draws it
// and forwards input.

#include "account/privacy_state.hpp"
#include "observers/observers.hpp"
#include "visual/symbol_names.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PrivacyEditor {
 public:
  // The two domain boxes.
  enum class List { allow, block };

  // The setting that hushes the cost note in every editor.
  static constexpr const char* hushedKey = "filtersCostHushed";
  static constexpr std::string_view appliesNextStart = "Any changes will be applied the next time this tunnel starts.";
  static constexpr std::string_view dnsMark = Symbols::lockShield;
  static constexpr std::string_view filterMark = Symbols::line3HorizontalDecreaseCircle;
  static constexpr std::string_view filtersCost =
      "Filters may cause certain websites to display incorrectly or stop working completely. Filtering is best "
      "effort and may not work in all cases.";
  // The most a domain box holds after a paste or a drop, in UTF-8 bytes:
  // room for a full list of the longest names DNS allows (253 characters,
  // RFC 1035), each with a leading "*." and its line end.
  static constexpr std::ptrdiff_t boxLargest = std::ptrdiff_t(64) << 10;
  // Why a paste or a drop that would pass it was not taken.
  static constexpr std::string_view boxTooLarge = "That paste would make the list larger than 64 KiB";
  // The eases of what the widget animates (seconds, ease-out).
  static constexpr double notesEase = 0.25;
  static constexpr double privateDnsEase = 0.2;

  // Keeps a state; gives the refusal text, or none when it was kept.
  using Write = std::function<std::optional<std::string>(const PrivacyState&)>;
  // The cost note's dismissal, one stored value for every editor.
  struct Hush {
    std::function<bool()> hushed;
    std::function<void()> hush;
  };

  PrivacyEditor(std::vector<PrivacyKind> kinds, PrivacyState held, Write write, std::optional<PrivacyState> runningAs,
                Hush hush);

  // Told after every change, with the ease when the widget animates it,
  // while the watch is held.
  using Changed = Observers<std::optional<double>>;
  [[nodiscard]] Changed::Watch watch(std::function<void(std::optional<double> ease)> told) {
    return changed_.watch(std::move(told));
  }

  // ---- from the host ---------------------------------------------------
  // The editor came into view: seeds from `held`, shows the cost note
  // unless it was dismissed for good.
  void appear();
  // A changed stored state reseeds the editor unless a box has focus.
  void setHeld(PrivacyState held);
  void setRunningAs(std::optional<PrivacyState> runningAs);

  // ---- state -------------------------------------------------------------
  // The draft when there is one, else the stored state.
  const PrivacyState& current() const { return draft_ ? *draft_ : held_; }
  const std::string& text(List list) const { return list == List::allow ? allowText_ : blockText_; }
  std::optional<List> typing() const { return typing_; }
  const std::optional<std::string>& refused() const { return refused_; }
  const std::vector<PrivacyKind>& kinds() const { return kinds_; }
  bool filterOn(std::string_view code) const;
  // The next-start note: the tunnel runs otherwise than the current state.
  bool pending() const;
  // The cost note: while private DNS is on, until dismissed.
  bool costNoteShown() const { return current().privateDns && costShown_; }

  // ---- from the widget ---------------------------------------------------
  // Typing changes the box's text only.
  void setText(List list, std::string text);
  // Focus moved; leaving a box commits its lines.
  void setTyping(std::optional<List> typing);
  void setPrivateDns(bool on);
  // Removes every copy of the code, then appends it when switched on.
  void setFilter(std::string_view code, bool on);
  void dismissPending();
  void dismissCost();
  // A box did not take a paste or a drop (past `boxLargest`, or a paste
  // that could not be read): `words` show as the refusal until the next
  // change.
  void refusePaste(std::string words);

  // The entries of a box's text: one per line, trimmed of spaces and tabs,
  // lower-cased, empty lines dropped, order and repeats kept.
  static std::vector<std::string> lines(std::string_view text);

 private:
  void seed(const PrivacyState& state);
  void change(const std::function<void(PrivacyState&)>& edit, std::optional<double> ease = std::nullopt);
  void commit(List list);
  void tell(std::optional<double> ease = std::nullopt);

  Changed changed_;
  std::vector<PrivacyKind> kinds_;
  PrivacyState held_;
  Write write_;
  std::optional<PrivacyState> runningAs_;
  Hush hush_;
  std::optional<PrivacyState> draft_;
  std::string allowText_;
  std::string blockText_;
  std::optional<std::string> refused_;
  std::optional<List> typing_;
  bool costShown_ = false;
  bool pendingHushed_ = false;
};
