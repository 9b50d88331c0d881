/*
 * Carries out PrivacyEditor. The host seeds it with appear and pushes stored and running states
 * through setHeld and setRunningAs, while the widget feeds typing, focus, switches and dismissals.
 * Each edit of the state goes through change, which applies it to a copy of the current state,
 * keeps that copy as the draft, tells watchers, then hands it to the host's write and shows the
 * answer as the refusal. Box texts live apart from the draft and reach its allow and block lists
 * only when focus leaves the box, through setTyping and commit.
 */
#include "account/privacy_editor.hpp"

#include "unicode/unicode.hpp"

#include <algorithm>

namespace {

// Builds a box's text from stored entries: one newline between entries and none after the last, so
// {"a.test", "b.test"} becomes "a.test\nb.test".
std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += '\n';
    out += entries[i];
  }
  return out;
}

// A CR LF pair counts as two breaks, giving an empty line between them that lines then drops.
bool lineBreak(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// Only tabs and Unicode space separators are trimmed; line breaks never get here because lines
// splits on them first.
bool blank(char32_t c) { return c == U'\t' || unicode::is_space_separator(c); }

}  // namespace

PrivacyEditor::PrivacyEditor(std::vector<PrivacyKind> kinds, PrivacyState held, Write write,
                             std::optional<PrivacyState> runningAs, Hush hush)
    : kinds_(std::move(kinds)),
      held_(std::move(held)),
      write_(std::move(write)),
      runningAs_(std::move(runningAs)),
      hush_(std::move(hush)) {}

void PrivacyEditor::tell(std::optional<double> ease) { changed_.tell(ease); }

void PrivacyEditor::appear() {
  seed(held_);
  // With no hushed callback the note shows; it hides only when the callback exists and answers
  // true.
  costShown_ = !(hush_.hushed && hush_.hushed());
  tell();
}

void PrivacyEditor::setHeld(PrivacyState held) {
  if (held == held_) return;
  held_ = std::move(held);
  // While a box has focus the draft and texts stay as typed, so a stored state arriving mid-typing
  // does not overwrite the user's text; watchers are still told so the notes can follow.
  if (!typing_) seed(held_);
  tell(notesEase);
}

void PrivacyEditor::setRunningAs(std::optional<PrivacyState> runningAs) {
  if (runningAs == runningAs_) return;
  runningAs_ = std::move(runningAs);
  tell(notesEase);
}

void PrivacyEditor::seed(const PrivacyState& state) {
  draft_ = state;
  allowText_ = joined(state.allow);
  blockText_ = joined(state.block);
}

bool PrivacyEditor::filterOn(std::string_view code) const {
  const auto& dns = current().dns;
  return std::find(dns.begin(), dns.end(), code) != dns.end();
}

bool PrivacyEditor::pending() const {
  // No running state, or a dismissed note, means no note; otherwise it shows when the current
  // state would resolve differently from the running one.
  if (!runningAs_ || pendingHushed_) return false;
  return !current().resolvesLike(runningAs_->privateDns, runningAs_->dns, runningAs_->allow, runningAs_->block);
}

void PrivacyEditor::change(const std::function<void(PrivacyState&)>& edit, std::optional<double> ease) {
  PrivacyState next = current();
  edit(next);
  // An edit that leaves the state equal does nothing: no draft, no write, no tell, and the last
  // refusal stays.
  if (next == current()) return;
  draft_ = next;
  refused_.reset();
  tell(ease);
  // A kept state comes back as a changed `held` before the answer does.
  auto answer = write_ ? write_(next) : std::nullopt;
  refused_ = std::move(answer);
  tell();
}

void PrivacyEditor::setText(List list, std::string text) {
  // Only the text changes; its entries reach the draft when the box loses focus.
  std::string& box = list == List::allow ? allowText_ : blockText_;
  if (box == text) return;
  box = std::move(text);
  tell();
}

void PrivacyEditor::setTyping(std::optional<List> typing) {
  if (typing == typing_) return;
  const auto left = typing_;
  typing_ = typing;
  // typing_ moves before the commit, so a setHeld triggered by the write sees the new focus: when
  // no box has focus any more it reseeds both texts from the kept state.
  if (left) commit(*left);
  tell();
}

void PrivacyEditor::commit(List list) {
  auto entries = lines(text(list));
  change([&](PrivacyState& state) { (list == List::allow ? state.allow : state.block) = std::move(entries); });
}

void PrivacyEditor::setPrivateDns(bool on) {
  change([on](PrivacyState& state) { state.privateDns = on; }, privateDnsEase);
}

void PrivacyEditor::setFilter(std::string_view code, bool on) {
  change([&](PrivacyState& state) {
    // Erasing first drops duplicates, so switching a code on that is already on keeps one copy,
    // moved to the end.
    std::erase(state.dns, std::string(code));
    if (on) state.dns.emplace_back(code);
  });
}

void PrivacyEditor::refusePaste(std::string words) {
  refused_ = std::move(words);
  tell();
}

void PrivacyEditor::dismissPending() {
  // Hushed for this editor only; nothing here sets it back.
  pendingHushed_ = true;
  tell(notesEase);
}

void PrivacyEditor::dismissCost() {
  costShown_ = false;
  tell(notesEase);
  // The note hides here at once; the host's hush then stores the dismissal for every editor.
  if (hush_.hush) hush_.hush();
}

std::vector<std::string> PrivacyEditor::lines(std::string_view text) {
  std::vector<std::string> out;
  const auto scalars = unicode::decode(text);
  // Text that does not decode holds no domain the rules would pass.
  const std::u32string all = scalars ? *scalars : std::u32string();
  std::size_t start = 0;
  // Trims the span from start to end and keeps it lowercased if anything is left: "
  // Ads.Example\t" becomes "ads.example", and a line of only spaces adds nothing.
  const auto take = [&](std::size_t end) {
    std::size_t first = start, last = end;
    while (first < last && blank(all[first])) ++first;
    while (last > first && blank(all[last - 1])) --last;
    if (first < last)
      out.push_back(unicode::lower_full(unicode::encode(std::u32string_view(all).substr(first, last - first))));
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!lineBreak(all[i])) continue;
    take(i);
    start = i + 1;
  }
  // The last line has no break after it, so it is taken here; text ending in a break leaves an
  // empty span that is dropped.
  take(all.size());
  return out;
}
