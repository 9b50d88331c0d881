/*
 * Holds the state behind one tunnel's row: the entry shown, the name being typed, which of the
 * editor or code block is open, the share link, refusals and the auto-switch note. Each change
 * calls tell() so watchers redraw. take() swaps in fresh entries and keeps what the user is doing.
 * commit() offers the typed name to the entry's rename, then keeps the refusal or remembers the
 * offer. Callbacks handed to the editor, the code fetch and the timeline go through
 * weakly(alive_), so they may outlive the model.
 */
#include "tunnels/policy_row_model.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "observers/weakly.hpp"
#include "tunnels/name_text.hpp"

PolicyRowModel::PolicyRowModel(PolicyEntry entry, bool startsEditing, seams::Timeline& timeline)
    : entry_(std::move(entry)), startsEditing_(startsEditing), timeline_(timeline) {}

void PolicyRowModel::tell() { changed_.tell(); }

std::string PolicyRowModel::shownName(const std::string& label) const {
  // A label equal to the entry's interface shows as an empty name.
  if (entry_.interface && label == *entry_.interface) return {};
  return Proto::shownName(label);
}

std::string PolicyRowModel::typed() const { return NameText::trimmed(label_); }

// A name already offered to rename, but not yet echoed back in the entry's label, does not count
// as moved.
bool PolicyRowModel::nameMoved() const {
  const std::string name = typed();
  return name != shownName(entry_.label) && name != offered_;
}

RowName PolicyRowModel::rowName() {
  // The editor may outlive this model: then nothing moved and nothing is kept.
  RowName out{weakly(alive_, [this] { return nameMoved(); }), weakly(alive_, [this] { commit(); })};
  out.follow = weakly(alive_, [this](std::function<void()> heard) -> std::shared_ptr<void> {
    // Beside the callback, not in it: each telling runs a copy of it.
    auto was = std::make_shared<bool>(nameMoved());
    return std::make_shared<Observers<>::Watch>(changed_.watch([this, heard = std::move(heard), was] {
      // heard runs only when nameMoved flips, not on every telling.
      if (nameMoved() == *was) return;
      *was = !*was;
      heard();
    }));
  });
  return out;
}

void PolicyRowModel::appear() {
  if (!seeded_) {
    label_ = shownName(entry_.label);
    seeded_ = true;
  }
  if (startsEditing_) editing_ = true;
  if (editing_) showingCode_ = false;
  tell();
}

bool PolicyRowModel::alike(const PolicyEntry& a, const PolicyEntry& b) {
  return a.id == b.id && a.label == b.label && a.note == b.note && a.flag == b.flag && a.interface == b.interface &&
         a.purchased == b.purchased && a.ended == b.ended && a.endedWords == b.endedWords &&
         bool(a.renew) == bool(b.renew) && a.autoOn == b.autoOn && a.except == b.except &&
         bool(a.adding) == bool(b.adding) && bool(a.code) == bool(b.code) && a.codeSays == b.codeSays &&
         a.noCode == b.noCode && a.here == b.here && bool(a.waiting) == bool(b.waiting) &&
         a.editSymbol == b.editSymbol && a.editSays == b.editSays && bool(a.editor) == bool(b.editor);
}

bool PolicyRowModel::take(PolicyEntry entry) {
  // The entry is still stored because alike compares callbacks only by presence, but false tells
  // the row that nothing needs redrawing.
  if (alike(entry, entry_)) {
    entry_ = std::move(entry);
    return false;
  }
  const bool relabelled = entry.label != entry_.label;
  // While reaching to add, the first place whose id the old entry lacks becomes added_ and the
  // reach ends. For example, old ids {a,b} and new ids {a,b,c} set added_ to c.
  if (reaching_) {
    for (const PolicyPlace& place : entry.except) {
      const bool fresh = std::none_of(entry_.except.begin(), entry_.except.end(),
                                      [&place](const PolicyPlace& had) { return had.id == place.id; });
      if (!fresh) continue;
      added_ = place.id;
      reaching_ = false;
      break;
    }
  }
  entry_ = std::move(entry);
  // A new label drops the pending offer, and the typed name follows the label unless the user is
  // naming.
  if (relabelled) {
    offered_.reset();
    if (!naming_) label_ = shownName(entry_.label);
  }
  tell();
  return true;
}

void PolicyRowModel::tap() {
  reaching_ = false;
  setNaming(false);
}

void PolicyRowModel::reachAdd() {
  reaching_ = true;
  setNaming(false);
}

bool PolicyRowModel::atRest() const {
  // Once seeded, a typed name that differs from the entry's shown name keeps the row from rest.
  return !startsEditing_ && !editing_ && !showingCode_ && !link_ && !refused_ && !stopped_ && !naming_ && !offered_ &&
         !reaching_ && (!seeded_ || label_ == shownName(entry_.label));
}

void PolicyRowModel::type(std::string text) {
  std::string kept = NameText::typeable(text);
  // Text that reduces to the current name changes nothing, but the box is still told when
  // characters were dropped.
  if (kept == label_) {
    // The box shows what was dropped until it is told the name again.
    if (kept != text) tell();
    return;
  }
  label_ = std::move(kept);
  refused_.reset();
  // The name is cut to nameChars characters after any refusal has been cleared.
  if (NameText::characters(label_) > nameChars) label_ = NameText::cut(label_, nameChars);
  tell();
}

void PolicyRowModel::setNaming(bool naming) {
  if (naming == naming_) return;
  naming_ = naming;
  tell();
}

void PolicyRowModel::setWidth(double width) {
  if (width == width_) return;
  width_ = width;
  tell();
}

void PolicyRowModel::commit() {
  const std::string name = typed();
  // No rename is sent for an unchanged name or for one already offered.
  if (name == shownName(entry_.label) || name == offered_) return;
  if (NameText::characters(name) > nameChars) return say(std::string(tooLong));
  std::optional<std::string> refusal = entry_.rename(name);
  if (!refusal) offered_ = name;
  say(std::move(refusal));
}

void PolicyRowModel::say(std::optional<std::string> words) {
  refused_ = std::move(words);
  tell();
}

void PolicyRowModel::editAct() {
  editing_ = !editing_;
  if (editing_) showingCode_ = false;
  tell();
  // Closing the editor commits after the row has been told that it closed.
  if (!editing_) commit();
}

void PolicyRowModel::codeAct() {
  const bool wasEditing = editing_;
  showingCode_ = !showingCode_;
  if (showingCode_) editing_ = false;
  tell();
  // Opening the code block while editing closes the editor, so its typed name is committed.
  if (wasEditing && !editing_) commit();
  if (showingCode_ && !link_) draw();
}

void PolicyRowModel::draw() {
  // Clearing noLink_ shows the waiting state while the link is drawn. An entry with no code
  // function shows noCode instead.
  noLink_ = false;
  tell();
  if (!entry_.code) {
    link_.reset();
    noLink_ = true;
    return tell();
  }
  entry_.code(weakly(alive_, [this](std::optional<std::string> link) {
    noLink_ = !link.has_value();
    link_ = std::move(link);
    tell();
  }));
}

PolicyRowModel::CodeShows PolicyRowModel::codeShows() const {
  if (link_) return CodeShows::link;
  return noLink_ ? CodeShows::noCode : CodeShows::waiting;
}

void PolicyRowModel::flipAuto(bool on) { setStopped(entry_.setAutoOn(on)); }

void PolicyRowModel::setStopped(std::optional<std::string> words) {
  if (words == stopped_) return;
  stopped_ = std::move(words);
  // Each note gets its own run number. If a newer note replaces it, the older timer sees a stale
  // run and leaves the newer note standing.
  const std::uint64_t run = ++stoppedRun_;
  tell();
  if (!stopped_) return;
  timeline_.later(seams::Seconds(stoppedHold), weakly(alive_, [this, run] {
                    if (run != stoppedRun_) return;
                    setStopped(std::nullopt);
                  }));
}

void PolicyRowModel::dismiss() { say(std::nullopt); }

void PolicyRowModel::closeEditor() {
  editing_ = false;
  tell();
  commit();
}
