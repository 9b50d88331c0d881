#pragma once
// The recovery-passphrase screen's state and every event that changes it:
// drawing and confirming new words, typing, pasting or scanning existing
// ones, and handing the account they give to the keeper. Plain C++ on the
// main thread; the screen's widgets draw what this holds and forward their
// events to the one method each has here.
//
// Secrets: key buffers are wiped after every keeper call, the joined phrase
// lives in a wiping text, and words are wiped when they are cleared. None
// of them is ever logged.

#include "account/keepers.hpp"
#include "core/secret.hpp"
#include "observers/observers.hpp"
#include "observers/lifetime.hpp"
#include "passphrase/passphrase_library.hpp"
#include "passphrase/passphrase_step.hpp"
#include "passphrase/word_grid.hpp"
#include "visual/animation.hpp"

#include <QString>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An account read from a link or a code: the 32-character id and its key.
struct PassphraseAccount {
  std::string id;
  SecretBytes<32> key;
};

// The clipboard as the flow uses it.
struct PassphrasePasteboard {
  // The clipboard's text, or none when it holds none; or the words saying
  // it could not be read.
  using Board = std::expected<std::optional<QString>, QString>;
  // Reads the plain text on the clipboard and calls `take` with it, at
  // once or later on the same thread: another program may take its time to
  // serve it.
  std::function<void(std::function<void(Board)> take)> read;
  // Copies a secret, concealed from clipboard history and cleared later.
  std::function<void(const QString&)> hold;
};

class PassphraseFlow {
 public:
  using Step = PassphraseStep;
  using Account = PassphraseAccount;
  using Watch = Observers<std::optional<double>>::Watch;

  static constexpr int words = 12;
  // How long a refused paste stands, and the copy mark.
  static constexpr double refusalStands = 5;
  static constexpr double copiedStands = 2;
  // The eases of changes the screen animates (seconds, ease-out).
  static constexpr double arriving = 0.35;
  static constexpr double camera = 0.25;
  static constexpr double copyMark = 0.15;

  struct Parameters {
    AccountKeeper* keeper = nullptr;
    // The local machine as it reads inside a sentence ("this Mac").
    QString device;
    QString scanSays;
    bool required = false;
    Step opening = Step::choosing;
    // Called once the keeper has kept an account.
    std::function<void()> close;
    // Offered a keeper status other than 0; true means the caller deals
    // with it and no failure line shows.
    std::function<bool(KeychainStatus)> unkept;
  };

  PassphraseFlow(Parameters parameters, PassphrasePasteboard pasteboard, Motion::Timeline& timeline,
                 PassphraseLibrary library = {});
  ~PassphraseFlow();
  PassphraseFlow(const PassphraseFlow&) = delete;
  PassphraseFlow& operator=(const PassphraseFlow&) = delete;

  // Told after every change, with the ease (seconds) when the change is
  // one the screen animates.
  [[nodiscard]] Watch watch(std::function<void(std::optional<double> ease)> told) {
    return observers.watch(std::move(told));
  }

  // ---- parameters that change ---------------------------------------
  const Parameters& parameters() const { return given; }
  // The screen came into view: the opening step is applied.
  void appear();
  // Applied when it differs from the one given before, whatever the step.
  void setOpening(Step opening);
  // Turning false drops the grid's focus.
  void setActive(bool active);
  // Turning false closes the camera.
  void setShown(bool shown);

  // ---- state ---------------------------------------------------------
  Step step() const { return current; }
  const std::vector<std::string>& typed() const { return boxes; }
  const std::optional<QString>& failure() const { return failing; }
  const std::vector<std::string>& minted() const { return drawn; }
  const std::vector<int>& asked() const { return askedPair; }
  const std::array<std::string, 2>& back() const { return typedBack; }
  std::optional<int> asking() const { return askingBox; }
  std::optional<int> focused() const { return focus; }
  bool scanning() const { return cameraOpen; }
  const std::optional<Account>& scanned() const { return scannedAccount; }
  const std::optional<Account>& pasted() const { return pastedAccount; }
  const std::optional<QString>& refused() const { return refusal; }
  bool detected() const { return wordsDetected; }
  bool copied() const { return copyShown; }
  int copies() const { return copyCount; }
  int redraws() const { return redrawCount; }
  // A keeper call is under way; presses that would start another do nothing.
  bool keeping() const { return waitingForKeeper; }

  bool taken() const;
  bool untouched() const;
  bool bothRight() const;
  // Some box of the twelve is empty.
  bool someBoxEmpty() const;
  // The paste card is on the screen (entering, no scanned account, camera
  // closed); a refusal is dropped when it leaves.
  bool pasteCardShown() const;

  // <Device>: the device's word with its first character upper-cased.
  QString deviceCapitalised() const;

  // The twelve boxes, bound to `typed` and `focused`.
  WordGrid& grid() { return boxGrid; }
  // The caller's side of the shared focus index.
  void setFocused(std::optional<int> index);
  // The confirmation boxes' focus index.
  void setAsking(std::optional<int> index);

  // ---- events --------------------------------------------------------
  void createPressed();      // "Create a recovery passphrase…"
  void havePressed();        // "I have a recovery passphrase…"
  void backPressed();        // "Back"
  void clearPressed();       // "Clear"
  void addPressed();         // "Add"
  void pastePressed();       // the paste card
  void scanPressed();        // the scan card
  void scanAgainPressed();   // "Scan again" on the received card
  void continuePressed();    // "Continue" on the received card
  void regeneratePressed();  // "Regenerate"
  void copyPressed();        // copy the new words
  void askPressed();         // "Confirm…" under the new words
  void revealPressed();      // "Reveal…"
  void confirmPressed();     // "Confirm…" under the asked words
  // Asked box i: its text changed, a text with white space was pasted
  // into it, Return was pressed in it.
  void askedChanged(int index, std::string_view text);
  void askedSpread(int index, const std::vector<std::string>& parts);
  void askedReturn(int index);
  // A paste into a word box could not be read: its words show on the
  // failure line until the boxes change.
  void pasteRefused(const QString& words);

  // The camera reader's callbacks.
  bool lensAccepts(std::string_view text) const;
  void lensRead(std::string_view text);
  static QString lensExplain(std::string_view text);

  // ---- the operations behind the events -------------------------------
  void mint();
  void ask();
  void take();
  void confirm();
  void takePasted(const PassphrasePasteboard::Board& board);
  void copy();
  void clear();
  void adopt(const Account& account);

  // Twelve folded words that make a valid phrase, or none.
  static std::optional<std::vector<std::string>> phrase(std::string_view text);
  // The account of an account link, or none.
  std::optional<Account> accountCode(std::string_view text) const;

 private:
  void applyOpening();
  void derive(const SecretText& phrase, bool fromMinted);
  void keep(const std::string& id, std::span<const std::uint8_t> key, std::function<void()> kept);
  void notKept(KeychainStatus status);
  void setFailure(std::optional<QString> text);
  void tell(std::optional<double> ease = std::nullopt);
  void watchRefusal();
  void watchCopy();

  Parameters given;
  PassphrasePasteboard pasteboard;
  Motion::Timeline& timeline;
  PassphraseLibrary library;

  Step current = Step::choosing;
  std::vector<std::string> boxes = std::vector<std::string>(words);
  std::optional<QString> failing;
  std::vector<std::string> drawn;
  std::vector<int> askedPair;
  std::array<std::string, 2> typedBack;
  std::optional<int> askingBox;
  std::optional<int> focus;
  bool cameraOpen = false;
  std::optional<Account> scannedAccount;
  std::optional<Account> pastedAccount;
  std::optional<QString> refusal;
  bool wordsDetected = false;
  bool copyShown = false;
  int copyCount = 0;
  int redrawCount = 0;
  bool active = true;
  bool shown = true;
  bool waitingForKeeper = false;

  WordGrid boxGrid;
  std::unique_ptr<Motion::Ticket> refusalTimer;
  std::optional<QString> refusalTimed;
  std::unique_ptr<Motion::Ticket> copyTimer;
  int copyTimed = 0;
  Observers<std::optional<double>> observers;
  // Keeper answers that arrive after the flow went are dropped.
  Lifetime alive;
};
