/*
 * Carries out the flow's events: each handler first checks the current step (and, where it
 * matters, whether a keeper call is under way), changes the state, then calls tell, which settles
 * the refusal timer before notifying the watchers. New words go mint, then ask, then confirm;
 * typed, pasted or scanned words go through take; both reach derive, which asks the library for
 * the account's id and key. Accounts, whether derived, pasted or scanned, end in keep, whose
 * asynchronous answer either runs the kept step (wiping words and closing) or shows a failure.
 * Secret buffers and words are zeroed with OPENSSL_cleanse before they are dropped.
 */
#include "passphrase/passphrase_flow.hpp"

#include "core/wordlist.hpp"
#include "observers/weakly.hpp"
#include "passphrase/word_field_rules.hpp"
#include "unicode/unicode.hpp"

#include <openssl/crypto.h>

#include <algorithm>

namespace {

// Ids are copied as all 32 bytes of this buffer; no terminator is looked for.
constexpr std::size_t idLength = 32;
// Holds every phrase the core library mints, and its longest link.
constexpr std::size_t phraseRoom = 256;

// Growing to the capacity first makes the cleanse cover bytes past the current size as well:
// "apple" in a 15-byte buffer has all 15 zeroed, not five.
void wipe(std::string& text) {
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

// Wipes every word and leaves `count` empty ones.
void wipeAll(std::vector<std::string>& words, std::size_t count) {
  // Each word is zeroed before assign frees or reuses the strings.
  for (std::string& word : words) wipe(word);
  words.assign(count, std::string());
}

// The size asked for counts each word plus one separator, plus one: twelve five-letter words give
// 72 + 1 = 73, for a joined text of 71 characters.
SecretText joined(const std::vector<std::string>& words) {
  std::size_t length = 0;
  for (const std::string& word : words) length += word.size() + 1;
  SecretText text(length + 1);
  for (const std::string& word : words) {
    // A space goes in only once the text has something in it, so a leading empty word adds no
    // space before the next one.
    if (!text.text().empty()) text.text() += ' ';
    text.text() += word;
  }
  return text;
}

}  // namespace

// The grid works straight on `boxes` and `focus` through these callbacks: Return in it runs take,
// any edit clears the failure line, and an unreadable paste shows its words as the failure.
PassphraseFlow::PassphraseFlow(Parameters parameters, PassphrasePasteboard pasteboard, Motion::Timeline& timeline,
                               PassphraseLibrary library)
    : given(std::move(parameters)),
      pasteboard(std::move(pasteboard)),
      timeline(timeline),
      library(std::move(library)),
      boxGrid(words,
              WordGrid::Owner{
                  .words = [this]() -> std::vector<std::string>& { return boxes; },
                  .focused = [this] { return focus; },
                  .setFocused = [this](std::optional<int> index) { setFocused(index); },
                  .submit = [this] { take(); },
                  .changed = [this] { setFailure(std::nullopt); },
                  .refused = [this](const std::string& words) { pasteRefused(QString::fromStdString(words)); },
              },
              timeline) {}

// Typed, minted and typed-back words are all zeroed before the strings are freed.
PassphraseFlow::~PassphraseFlow() {
  wipeAll(boxes, 0);
  wipeAll(drawn, 0);
  for (std::string& word : typedBack) wipe(word);
}

// The refusal timer is brought in line with the state first, so watchers never see a refusal that
// watchRefusal is about to drop.
void PassphraseFlow::tell(std::optional<double> ease) {
  watchRefusal();
  observers.tell(ease);
}

// ---- parameters ------------------------------------------------------

void PassphraseFlow::appear() {
  applyOpening();
  tell();
}

void PassphraseFlow::setOpening(Step opening) {
  if (opening == given.opening) return;
  given.opening = opening;
  applyOpening();
  tell();
}

// An issuing opening reuses words already drawn and mints only when there are none; mint sets the
// step and tells on its own. A choosing or confirming opening leaves the step as it is.
void PassphraseFlow::applyOpening() {
  switch (given.opening) {
    case Step::entering: current = Step::entering; break;
    case Step::issuing:
      if (!drawn.empty()) current = Step::issuing;
      else mint();
      break;
    case Step::choosing:
    case Step::confirming: break;
  }
}

void PassphraseFlow::setActive(bool value) {
  // Only a change from true to false drops the focus; setting the same value again does nothing.
  const bool turnedOff = active && !value;
  active = value;
  if (turnedOff) setFocused(std::nullopt);
}

void PassphraseFlow::setShown(bool value) {
  const bool turnedOff = shown && !value;
  shown = value;
  if (turnedOff && cameraOpen) {
    cameraOpen = false;
    tell(camera);
  }
}

// ---- derived ---------------------------------------------------------

bool PassphraseFlow::taken() const {
  // A paste that filled the boxes counts as taken through `wordsDetected`, as well as through the
  // box text.
  return pastedAccount || wordsDetected ||
         std::any_of(boxes.begin(), boxes.end(), [](const auto& w) { return !w.empty(); });
}

bool PassphraseFlow::untouched() const {
  return !pastedAccount && std::all_of(boxes.begin(), boxes.end(), [](const auto& w) { return w.empty(); });
}

bool PassphraseFlow::bothRight() const {
  // Both asked words must match the minted words at the asked positions: with askedPair {2, 9},
  // typedBack[0] is compared with drawn[2] and typedBack[1] with drawn[9].
  if (askedPair.empty() || drawn.size() != std::size_t(words)) return false;
  for (std::size_t i = 0; i < askedPair.size() && i < typedBack.size(); ++i)
    if (typedBack[i] != drawn[std::size_t(askedPair[i])]) return false;
  return true;
}

bool PassphraseFlow::someBoxEmpty() const {
  return std::any_of(boxes.begin(), boxes.end(), [](const auto& w) { return w.empty(); });
}

bool PassphraseFlow::pasteCardShown() const { return current == Step::entering && !scannedAccount && !cameraOpen; }

QString PassphraseFlow::deviceCapitalised() const {
  const QString& device = given.device;
  if (device.isEmpty()) return device;
  // A leading high surrogate takes two UTF-16 units, so a character outside the basic plane is
  // upper-cased whole; "this Mac" becomes "This Mac".
  const qsizetype first = device.at(0).isHighSurrogate() && device.size() > 1 ? 2 : 1;
  return device.left(first).toUpper() + device.mid(first);
}

// ---- focus -----------------------------------------------------------

void PassphraseFlow::setFocused(std::optional<int> index) {
  // An unchanged index returns at once, so the grid's callbacks do not set off needless
  // notifications.
  if (focus == index) return;
  focus = index;
  tell();
}

void PassphraseFlow::setAsking(std::optional<int> index) {
  if (askingBox == index) return;
  askingBox = index;
  tell();
}

void PassphraseFlow::pasteRefused(const QString& words) { setFailure(words); }

void PassphraseFlow::setFailure(std::optional<QString> text) {
  failing = std::move(text);
  tell();
}

// ---- events ----------------------------------------------------------

void PassphraseFlow::createPressed() {
  // When the step is choosing, mint tells as well, so watchers are told twice.
  if (current == Step::choosing) mint();
  tell();
}

void PassphraseFlow::havePressed() {
  if (current != Step::choosing) return;
  current = Step::entering;
  tell();
}

void PassphraseFlow::backPressed() {
  // A required passphrase has no way back to choosing; clear wipes the boxes before the step
  // changes.
  if (current != Step::entering || given.required) return;
  clear();
  current = Step::choosing;
  tell();
}

void PassphraseFlow::clearPressed() {
  if (current != Step::entering || untouched()) return;
  clear();
  tell();
}

void PassphraseFlow::addPressed() {
  if (current != Step::entering || waitingForKeeper) return;
  // A pasted account comes before the boxes; words are checked only once all twelve boxes hold
  // something.
  if (pastedAccount) {
    adopt(*pastedAccount);
  } else if (!someBoxEmpty()) {
    take();
  }
}

void PassphraseFlow::pastePressed() {
  // While a refusal stands, presses do nothing. With no clipboard reader, an empty board is passed
  // on, so the press ends as "Nothing to paste".
  if (current != Step::entering || taken() || refusal) return;
  if (!pasteboard.read) return takePasted(std::nullopt);
  pasteboard.read(weakly(alive, [this](PassphrasePasteboard::Board board) {
    // The screen may have moved on while the clipboard's owner served it.
    if (current != Step::entering || taken()) return;
    takePasted(board);
  }));
}

void PassphraseFlow::scanPressed() {
  if (current != Step::entering || taken()) return;
  // The same press opens and closes the camera.
  cameraOpen = !cameraOpen;
  tell(camera);
}

void PassphraseFlow::scanAgainPressed() {
  if (current != Step::entering || !scannedAccount) return;
  scannedAccount.reset();
  cameraOpen = true;
  tell(camera);
}

void PassphraseFlow::continuePressed() {
  if (current != Step::entering || !scannedAccount || waitingForKeeper) return;
  adopt(*scannedAccount);
}

void PassphraseFlow::regeneratePressed() {
  if (current != Step::issuing) return;
  // The count goes up even when minting then fails.
  ++redrawCount;
  mint();
  tell();
}

void PassphraseFlow::copyPressed() {
  if (current == Step::issuing) copy();
}

void PassphraseFlow::askPressed() {
  if (current != Step::issuing) return;
  ask();
  tell();
}

void PassphraseFlow::revealPressed() {
  if (current != Step::confirming) return;
  // The asked pair is kept, so the next ask passes it to the library as the previous pair.
  for (std::string& word : typedBack) wipe(word);
  askingBox.reset();
  failing.reset();
  current = Step::issuing;
  tell();
}

void PassphraseFlow::confirmPressed() {
  if (current == Step::confirming && bothRight()) confirm();
}

void PassphraseFlow::askedChanged(int index, std::string_view text) {
  // Only indexes 0 and 1 are accepted, and the step is not checked here.
  if (index < 0 || index > 1) return;
  typedBack[std::size_t(index)] = Wordlist::fold(text);
  setFailure(std::nullopt);
}

void PassphraseFlow::askedSpread(int index, const std::vector<std::string>& parts) {
  if (index < 0 || index > 1 || parts.empty()) return;
  // Only the first part is kept; the failure line stays as it is.
  typedBack[std::size_t(index)] = Wordlist::fold(parts.front());
  tell();
}

void PassphraseFlow::askedReturn(int index) {
  if (current != Step::confirming) return;
  // Return in any box but the last moves on to the next one; with two asked boxes, box 0 moves on
  // to 1, and box 1 clears the asking focus and confirms if both words match.
  if (index < int(askedPair.size()) - 1) {
    setAsking(index + 1);
    return;
  }
  askingBox.reset();
  tell();
  if (bothRight()) confirm();
}

// ---- the camera ------------------------------------------------------

bool PassphraseFlow::lensAccepts(std::string_view text) const {
  return phrase(text).has_value() || accountCode(text).has_value();
}

void PassphraseFlow::lensRead(std::string_view text) {
  cameraOpen = false;
  // Twelve valid words win over an account link. Text that is neither only closes the camera.
  if (auto found = phrase(text)) {
    wipeAll(boxes, 0);
    boxes = std::move(*found);
    failing.reset();
  } else if (auto account = accountCode(text)) {
    scannedAccount = std::move(account);
  }
  tell(camera);
}

QString PassphraseFlow::lensExplain(std::string_view) {
  return QStringLiteral("That is not a recovery passphrase qr-code.");
}

// ---- operations ------------------------------------------------------

void PassphraseFlow::mint() {
  std::array<char, phraseRoom> buffer{};
  const intptr_t length = library.mintPhrase(buffer.data(), buffer.size());
  // A length below one counts as a failure. The buffer is zeroed on this path too before the step
  // is left unchanged.
  if (length < 1) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    setFailure(deviceCapitalised() + QStringLiteral(" could not draw a passphrase."));
    return;
  }
  SecretText text(phraseRoom);
  // The copy is clamped to the buffer, so a length reported above 256 reads no further than it.
  text.text().assign(buffer.data(), std::size_t(std::min<intptr_t>(length, intptr_t(buffer.size()))));
  OPENSSL_cleanse(buffer.data(), buffer.size());
  if (!unicode::valid(text.view())) {
    // The library writes ASCII; anything else is read with replacement
    // characters rather than refused.
    const std::string replaced = QString::fromUtf8(text.text().data(), qsizetype(text.text().size())).toStdString();
    text.text().assign(replaced);
  }
  wipeAll(drawn, 0);
  drawn = splitAtWhiteSpace(text.view());
  // Typed-back answers belong to the old words, so they are wiped along with them.
  for (std::string& word : typedBack) wipe(word);
  copyShown = false;
  failing.reset();
  current = Step::issuing;
  tell();
}

void PassphraseFlow::ask() {
  const bool pair = askedPair.size() == 2;
  std::array<std::uint8_t, 2> out{};
  // The pair asked before goes to the library, or -1 for both when there is none.
  const int32_t result = library.twoToAsk(pair ? int32_t(askedPair[0]) : -1, pair ? int32_t(askedPair[1]) : -1,
                                          out.data());
  if (result != 0) {
    setFailure(deviceCapitalised() + QStringLiteral(" could not pick which words to check."));
    return;
  }
  askedPair = {int(out[0]), int(out[1])};
  for (std::string& word : typedBack) wipe(word);
  failing.reset();
  current = Step::confirming;
  tell();
}

void PassphraseFlow::take() {
  if (waitingForKeeper) return;
  // The focus is dropped before checking, so a failure shows with no box focused.
  setFocused(std::nullopt);
  const auto checked = Mnemonic::check(boxes);
  if (!checked) {
    const Mnemonic::Failure& failure = checked.error();
    switch (failure.kind()) {
      case Mnemonic::Failure::Kind::wrongLength:
        setFailure(QStringLiteral("A recovery passphrase is twelve words."));
        break;
      case Mnemonic::Failure::Kind::notOnTheList:
        // The failure's value counts from zero; a value of 3 shows "Word 4".
        setFailure(QStringLiteral("Word %1 is not on the list.").arg(failure.value() + 1));
        break;
      default:
        setFailure(QStringLiteral("Those twelve words are not a valid passphrase — check them against your records."));
        break;
    }
    return;
  }
  failing.reset();
  derive(joined(boxes), false);
}

void PassphraseFlow::confirm() {
  if (waitingForKeeper) return;
  for (std::size_t i = 0; i < askedPair.size(); ++i) {
    const std::size_t at = std::size_t(askedPair[i]);
    // Each asked word is checked again, with bounds, rather than relying on a bothRight call made
    // earlier.
    if (i >= typedBack.size() || at >= drawn.size() || typedBack[i] != drawn[at]) {
      setFailure(QStringLiteral("That passphrase doesn't match."));
      return;
    }
  }
  // The drawn words stay until the account is kept, so a refusal by the
  // keeper leaves them to be revealed and confirmed again.
  derive(joined(drawn), true);
}

void PassphraseFlow::derive(const SecretText& phrase, bool fromMinted) {
  std::array<char, idLength> id{};
  SecretBytes<32> key;
  // The library writes the id and the 32-byte key; on any nonzero result neither is used.
  const int32_t result = library.account(phrase.text().c_str(), id.data(), key.data());
  if (result != 0) {
    setFailure(QStringLiteral("That is not a recovery passphrase."));
    return;
  }
  keep(std::string(id.data(), id.size()), key.bytes, [this, fromMinted] {
    // The boxes go back to twelve empty ones. Minted words and answers are wiped only when they
    // were the source.
    wipeAll(boxes, std::size_t(words));
    if (fromMinted) {
      wipeAll(drawn, 0);
      for (std::string& word : typedBack) wipe(word);
    }
    if (given.close) given.close();
  });
  // The key is zeroed once keep returns, whether or not a keeper was given.
  OPENSSL_cleanse(key.data(), key.size());
}

void PassphraseFlow::adopt(const Account& account) {
  if (waitingForKeeper) return;
  keep(account.id, account.key.bytes, [this] {
    if (given.close) given.close();
  });
}

void PassphraseFlow::keep(const std::string& id, std::span<const std::uint8_t> key, std::function<void()> kept) {
  // With no keeper nothing happens at all: no waiting, no failure.
  if (!given.keeper) return;
  // The waiting flag is set and told before the call, so presses that would start another keeper
  // call are blocked.
  waitingForKeeper = true;
  tell();
  given.keeper->keepAccount(id, key, weakly(alive, [this, kept = std::move(kept)](KeychainStatus status) {
                              // `close` may take the screen, and this flow, away: then nothing is told.
                              auto arrived = weakly(alive, [this] { tell(arriving); });
                              // Clearing the flag before either branch lets a refused account be
                              // tried again.
                              waitingForKeeper = false;
                              if (status != keychain::stored) notKept(status);
                              else kept();
                              arrived();
                            }));
}

void PassphraseFlow::notKept(KeychainStatus status) {
  // When the caller's `unkept` handles the status, no failure shows. There is no tell here: the
  // `arrived` step after it tells.
  if (given.unkept && given.unkept(status)) return;
  failing = deviceCapitalised() + QStringLiteral(" would not keep the key (%1).").arg(status);
}

void PassphraseFlow::takePasted(const PassphrasePasteboard::Board& board) {
  failing.reset();
  if (!board) {
    // The reader's own error words become the refusal.
    refusal = board.error();
    tell();
    return;
  }
  const QString text = board->value_or(QString()).trimmed();
  // A clipboard holding nothing, or only white space, trims to empty.
  if (text.isEmpty()) {
    refusal = QStringLiteral("Nothing to paste");
    tell();
    return;
  }
  const std::string bytes = text.toStdString();
  if (auto found = phrase(bytes)) {
    wipeAll(boxes, 0);
    boxes = std::move(*found);
    // Marks that the boxes were filled by a paste, so taken holds even after the boxes are edited.
    wordsDetected = true;
  } else if (auto account = accountCode(bytes)) {
    pastedAccount = std::move(account);
  } else {
    refusal = QStringLiteral("That is not a recovery passphrase link");
  }
  tell();
}

void PassphraseFlow::copy() {
  const SecretText text = joined(drawn);
  if (pasteboard.hold) pasteboard.hold(QString::fromStdString(text.text()));
  copyShown = true;
  // The count goes up on every copy, even when the shown mark is already on.
  ++copyCount;
  watchCopy();
  tell(copyMark);
}

void PassphraseFlow::clear() {
  // There is no tell here; each caller tells after it.
  focus.reset();
  wipeAll(boxes, std::size_t(words));
  pastedAccount.reset();
  refusal.reset();
  wordsDetected = false;
  failing.reset();
}

std::optional<std::vector<std::string>> PassphraseFlow::phrase(std::string_view text) {
  std::vector<std::string> pieces = splitAtWhiteSpace(text);
  for (std::string& piece : pieces) piece = Wordlist::fold(piece);
  // Exactly twelve folded words that pass the check are needed; eleven, or twelve with one not on
  // the list, give none, and the pieces are wiped.
  if (pieces.size() == std::size_t(words) && Mnemonic::check(pieces)) return pieces;
  wipeAll(pieces, 0);
  return std::nullopt;
}

std::optional<PassphraseFlow::Account> PassphraseFlow::accountCode(std::string_view text) const {
  // The link is copied into a secret text to get a C string for the library.
  SecretText link(text.size() + 1);
  link.text().assign(text);
  std::array<char, idLength> id{};
  SecretBytes<32> key;
  const int32_t result = library.accountFromLink(link.text().c_str(), id.data(), key.data());
  if (result != 0) return std::nullopt;
  Account account{std::string(id.data(), id.size()), key};
  // The account holds its own copy of the key, so the local key is zeroed before returning.
  OPENSSL_cleanse(key.data(), key.size());
  return account;
}

// ---- timed resets ------------------------------------------------------

void PassphraseFlow::watchRefusal() {
  if (!refusal) {
    refusalTimer.reset();
    refusalTimed.reset();
    return;
  }
  // The refusal lives only on the paste card: opening the camera, scanning an account or leaving
  // the entering step drops it.
  if (!pasteCardShown()) {
    // The card that carries the wait is gone: the wait ends, and so does
    // the refusal.
    refusal.reset();
    refusalTimer.reset();
    refusalTimed.reset();
    return;
  }
  // A refusal with a timer already running keeps its deadline: set at 0 s, tells at 1 s and 2 s do
  // not move its reset from 5 s. Only a different text starts a new timer.
  if (refusalTimer && refusalTimed == refusal) return;
  refusalTimed = refusal;
  // The reset tells, and that tell finds no refusal and drops the timer.
  refusalTimer = timeline.after(refusalStands, [this] {
    refusal.reset();
    tell();
  });
}

void PassphraseFlow::watchCopy() {
  // A new ticket is stored on every copy; when it fires, the mark goes off with the copy-mark
  // ease.
  copyTimer = timeline.after(copiedStands, [this] {
    copyShown = false;
    tell(copyMark);
  });
}
