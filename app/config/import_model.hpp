#pragma once
// The add-tunnel panel's state and operations: scanned codes (sealed
// import links and plain configs), a pasted link, a file or link handed to
// the app, and a new self-managed tunnel drafted from fresh key material.
// Every import ends in the store's `keep`. Plain state on the main thread;
// the widget in import_body.hpp draws it and forwards input.
//
// The store's answers come back later, possibly after the panel closed:
// each task holds the model, so a `keep` answered after the panel went
// still calls `kept`. Make the model with `make` and keep it in a
// shared_ptr.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "account/keepers.hpp"
#include "config/tunnel_config.hpp"
#include "observers/observers.hpp"
#include "seal/import_link.hpp"
#include "visual/animation.hpp"

class ImportModel : public std::enable_shared_from_this<ImportModel> {
 public:
  // One result row of the scanner.
  struct Added {
    std::uint64_t id;                // new for every row
    std::string name;                // the kept config's label, "Tunnel", or "A code"
    std::optional<std::string> why;  // none: kept
    bool operator==(const Added&) const = default;
  };

  enum class Side { local, remote };

  // A new self-managed tunnel being drafted: this machine's text, the far
  // side's, and which of them the box shows.
  struct Drafting {
    std::string local;
    std::string remote;
    Side side = Side::local;
    bool operator==(const Drafting&) const = default;
  };

  // What the panel shows below its scan card.
  enum class Showing { choices, linkInHand, fileInHand, draft, unlocking, camera };

  // The pasteboard's text, or none when it holds none; or the words saying
  // it could not be read.
  using Board = std::expected<std::optional<std::string>, std::string>;

  struct Parts {
    TunnelKeeper& store;
    // The word for this machine inside messages ("this Mac").
    std::string device;
    // Told the id of every config kept.
    std::function<void(const std::string& id)> kept;
    // Asks the owner to close the panel.
    std::function<void()> close;
    // True: the panel ends with its own Cancel/Done row.
    bool cancels = true;
    // Runs the paste card's 5 s refusal.
    Motion::Timeline& timeline;
    // Reads the text on the pasteboard and calls `take` with it (none when
    // it holds none), or with the words saying it could not be read, at
    // once or later on the same thread: another program may take its time
    // to serve it.
    std::function<void(std::function<void(Board)> take)> pasteboard;
    // Seeds of the sparkles, drawn from 1 to 2^32 - 1; random when empty.
    std::function<std::uint32_t()> draw = {};
    // New identities; Ident::mint when empty.
    std::function<std::optional<std::string>()> mint = {};
  };

  static std::shared_ptr<ImportModel> make(Parts parts);
  ~ImportModel();
  ImportModel(const ImportModel&) = delete;
  ImportModel& operator=(const ImportModel&) = delete;

  // Told after every change of state while the watch is held; the widget
  // redraws there.
  [[nodiscard]] Observers<>::Watch watch(std::function<void()> told) { return changed.watch(std::move(told)); }

  // --- The panel's life.
  // The panel appeared: takes what waits in the store, and from now on
  // takes each new offer as it arrives.
  void appear();
  // The panel went: no more offers are taken and the paste card's refusal
  // is dropped. Tasks under way still finish.
  void disappear();

  // --- The scanner.
  void openScanner();
  // The scan card: closes the scanner while open, else opens it; nothing
  // while a link, a file or a draft is in hand.
  void pressScanCard();
  // The camera reader's three callbacks.
  bool accepts(std::string_view text) const;
  void read(std::string_view text);
  static constexpr std::string_view explanation = "That is not a tunnel qr-code.";
  // A sealed link or a plain config (with the text it came from) scanned.
  void scanned(const ImportLink& link);
  void scanned(TunnelConfig config, std::string_view payload);

  // --- Links and files in hand.
  void takePasted();
  // Puts a link text in hand; a changed text clears the config read and the
  // failure, and opens the new link when it reads as one.
  void setLink(std::string text);
  void unseal();
  // The read card's "Save…".
  void save();
  // The read card's close button.
  void clearHand();
  // Takes the config on offer, else the link on offer.
  void takeOffered();
  // The store told of a change: takes an offer that appeared.
  void storeChanged();

  // --- A new self-managed tunnel.
  void makeTunnel();
  void saveDraft();
  void putDraftAway();
  void pickSide(Side side);
  // An edit of one half of the draft; clears the failure.
  void editDraft(Side side, std::string text);
  // The failure's dismissal (the draft card's refusal card).
  void dismissFailure();
  // A paste or a drop the draft's box did not take, and why: shown as the
  // draft card's failure until the next edit.
  void refusePaste(std::string words);
  // Cancel or Done: asks the owner to close the panel.
  void closePanel() {
    if (parts.close) parts.close();
  }

  // --- Opening a link, for the scanner and the link in hand: the key,
  // the seal, the config. The words on failure.
  void open(const ImportLink& link, std::function<void(std::expected<TunnelConfig, std::string>)> done);
  // The message when the link's account is not held, else none.
  std::optional<std::string> unheld(const ImportLink& link) const;

  // --- State.
  bool scanning() const { return isScanning; }
  bool unlocking() const { return isUnlocking; }
  std::uint32_t unlockingWalk() const { return unlockWalk; }
  const std::string& link() const { return linkText; }
  const std::optional<TunnelConfig>& opened() const { return openedConfig; }
  bool fromFile() const { return isFromFile; }
  bool opening() const { return isOpening; }
  const std::optional<Drafting>& drafting() const { return draft; }
  bool making() const { return isMaking; }
  std::uint32_t makingWalk() const { return makeWalk; }
  // A keep of the read card or the draft card is waiting for its answer;
  // both Saves do nothing until it comes.
  bool keeping() const { return isKeeping; }
  const std::vector<Added>& added() const { return rows; }
  const std::set<std::string>& seen() const { return seenTexts; }
  const std::optional<std::string>& failure() const { return failed; }
  const std::optional<std::string>& refused() const { return refusal; }
  const std::string& device() const { return parts.device; }
  bool cancels() const { return parts.cancels; }

  // --- Derived.
  // The link in hand, when its text reads as an import link.
  const std::optional<ImportLink>& linkRead() const { return linkHeld; }
  bool held() const;
  Showing showing() const;
  std::vector<Added> shownRows() const;
  std::size_t hiddenCount() const { return rows.size() - shownRows().size(); }
  // The draft's half on show, or empty without a draft.
  std::string shownHalf() const;

  // --- Words.
  static constexpr std::string_view reason = "read a tunnel's code";
  static constexpr std::string_view title = "Add tunnel";
  static constexpr std::string_view tagLine =
      "Scan the code the desktop app is showing or a WireGuard config's, paste the app's link, or create a new "
      "self-managed tunnel.";
  // `device` with its first character in upper case.
  std::string spokenDevice() const;
  std::string scanNote() const;
  std::string scanAccessible() const { return isScanning ? "Stop scanning" : "Scan the code"; }
  std::string bottomTitle() const { return rows.empty() ? "Cancel" : "Done"; }
  // "1 more tunnel kept", "3 more tunnels kept"; empty for none.
  std::string hiddenLine() const;
  std::string pasteTitle() const;
  std::string pasteNote() const;
  std::string pasteAccessible() const { return refusal ? *refusal : "Paste the link"; }
  std::string readTitle() const { return isFromFile ? "File read" : "Code confirmed"; }
  std::string readCloseLabel() const { return isFromFile ? "Put the file away" : "Clear the link"; }
  // The config's name as a row shows it (Proto::shownName), or "Tunnel".
  static std::string configName(const TunnelConfig& config);
  static std::string copyLabel(Side side) {
    return side == Side::local ? "Copy this file" : "Copy the far side's file";
  }
  static std::string guidance();

  // The refusal's stay on the paste card, seconds.
  static constexpr double refusalStays = 5;

 private:
  explicit ImportModel(Parts parts);
  void tell();
  void keepScanned(TunnelConfig config);
  void append(Added row);
  // What a paste read: a link put in hand, or the card's refusal.
  void pasted(const Board& board);
  void setRefused(std::string words);
  void dropRefused();
  // Puts `text` in hand, `link` being what it reads as (none: no link).
  void hold(std::string text, std::optional<ImportLink> link);
  std::optional<std::string> minted() const;
  std::uint32_t drawn() const;

  Parts parts;
  Observers<> changed;
  // Held while the panel shows.
  Observers<>::Watch storeWatch;
  bool shown = false;
  bool offeredLink = false;
  bool offeredFile = false;
  bool taking = false;

  bool isScanning = false;
  bool isUnlocking = false;
  std::uint64_t unlockSerial = 0;
  std::uint32_t unlockWalk = 1;
  std::string linkText;
  // linkText read once, when it is put in hand.
  std::optional<ImportLink> linkHeld;
  std::optional<TunnelConfig> openedConfig;
  bool isFromFile = false;
  bool isOpening = false;
  std::optional<Drafting> draft;
  bool isMaking = false;
  std::uint32_t makeWalk = 1;
  bool isKeeping = false;
  std::vector<Added> rows;
  std::uint64_t nextRow = 0;
  std::set<std::string> seenTexts;
  std::optional<std::string> failed;
  std::optional<std::string> refusal;
  std::unique_ptr<Motion::Ticket> refusalWait;
};
