/*
 * Carries the add-tunnel panel from its choices through scanning, pasting, offered files and
 * links, and drafting a new tunnel, with each import ending in the store's keep. Every operation
 * changes plain fields and then calls tell(), which drops a paste refusal that is no longer on
 * show and notifies the watchers. showing() then picks what the panel draws from those fields:
 * scanning first, then the draft, the link, and the file. Store requests capture shared_from_this,
 * so their answers always reach a live model; unlockSerial and the linkRead comparison make
 * answers that no longer match the state be ignored. appear() subscribes to the store, and
 * takeOffered() pulls a waiting config or link into hand, while the taking flag keeps the store's
 * own change notice from counting as a new arrival.
 */
#include "config/import_model.hpp"

#include <QString>

#include <algorithm>
#include <random>

#include "account/ident.hpp"
#include "config/template.hpp"
#include "proto/status.hpp"
#include "seal/seal.hpp"
#include "visual/platform.hpp"

namespace {

// Views the key's text as raw bytes without copying, so the span is only valid while that
// SecretText lives, here inside the key callback.
std::span<const std::uint8_t> bytesOf(const SecretText& key) {
  return {reinterpret_cast<const std::uint8_t*>(key.view().data()), key.view().size()};
}

}  // namespace

// The constructor is private so that every model is owned by a shared_ptr; the callbacks below
// rely on shared_from_this and weak_from_this, which need that owner.
std::shared_ptr<ImportModel> ImportModel::make(Parts parts) {
  return std::shared_ptr<ImportModel>(new ImportModel(std::move(parts)));
}

ImportModel::ImportModel(Parts parts) : parts(std::move(parts)) {}

ImportModel::~ImportModel() = default;

void ImportModel::tell() {
  // The paste card shows only among the choices; a refusal goes with it.
  if (refusal && showing() != Showing::choices) dropRefused();
  changed.tell();
}

// Uses parts.draw when it is set. Otherwise a per-thread Mersenne twister, seeded once per thread,
// draws from 1 to 0xFFFFFFFF, so a seed is never 0.
std::uint32_t ImportModel::drawn() const {
  if (parts.draw) return parts.draw();
  static thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<std::uint32_t>(1, 0xFFFFFFFFu)(engine);
}

std::optional<std::string> ImportModel::minted() const { return parts.mint ? parts.mint() : Ident::mint(); }

// ---- the panel's life ------------------------------------------------------

void ImportModel::appear() {
  // Subscribes only on the first appear after a disappear; a repeated appear keeps the existing
  // watch and just takes offers again.
  if (!shown) storeWatch = parts.store.watch([this] { storeChanged(); });
  shown = true;
  takeOffered();
}

void ImportModel::disappear() {
  shown = false;
  storeWatch.drop();
  // Drops the refusal without telling; the owner is expected to stop drawing the panel.
  dropRefused();
}

void ImportModel::storeChanged() {
  // Taking an offer clears it in the store, which tells: nothing arrived.
  if (taking) return;
  const bool link = parts.store.offered().has_value();
  const bool file = parts.store.offeredConfig().has_value();
  // Counts only a change from absent to present. A link still on offer from before is no arrival,
  // while one cleared and then offered again is. The flags are updated even while hidden, so an
  // offer made then is picked up by appear's takeOffered rather than here.
  const bool arrived = (link && !offeredLink) || (file && !offeredFile);
  offeredLink = link;
  offeredFile = file;
  if (arrived && shown) takeOffered();
}

// ---- the scanner -----------------------------------------------------------

void ImportModel::openScanner() {
  // With no account held there is no key to ask for, so the camera shows at once without the
  // unlocking step.
  failed.reset();
  isScanning = true;
  if (parts.store.accounts().empty()) return tell();
  unlockWalk = drawn();
  isUnlocking = true;
  // Each request gets a new serial. If the scanner is opened (1), closed (2) and opened again (3),
  // the late answer for request 1 returns early instead of ending the unlocking of request 3.
  const std::uint64_t serial = ++unlockSerial;
  tell();
  // The key is not used: asking for it makes the store confirm that the
  // user is there before any code is read, and the confirmation then holds
  // for the codes that follow.
  parts.store.accountKey(parts.store.accounts().front(), std::string(reason),
                         [self = shared_from_this(), serial](std::optional<SecretText> key) {
                           if (serial != self->unlockSerial) return;
                           self->isUnlocking = false;
                           if (!key) {
                             self->isScanning = false;
                             // A refused key closes the scanner, so showing() falls back to the
                             // choices with the failure on show.
                             self->failed = self->spokenDevice() + " would not hand over the key.";
                           }
                           self->tell();
                         });
}

void ImportModel::pressScanCard() {
  if (held()) return;
  if (!isScanning) return openScanner();
  isScanning = false;
  isUnlocking = false;
  // Bumping the serial makes the answer to a key request still in flight be ignored.
  ++unlockSerial;
  tell();
}

bool ImportModel::accepts(std::string_view text) const {
  return ImportLink::scanned(text).has_value() || Ident::scannedConfig(text).has_value();
}

// Text that is neither a sealed link nor a plain config is dropped silently; accepts() is what
// filters for the reader.
void ImportModel::read(std::string_view text) {
  if (auto link = ImportLink::scanned(text)) return scanned(*link);
  if (auto config = Ident::scannedConfig(text)) return scanned(std::move(*config), text);
}

void ImportModel::scanned(const ImportLink& link) {
  // Codes are remembered by their sealed part, so scanning the same code again adds no row, even
  // if its first try failed.
  if (seenTexts.contains(link.sealed)) return;
  // Not remembered: read again once the open link is done, it is taken.
  if (isOpening) return;
  seenTexts.insert(link.sealed);
  // An unheld account becomes a failure row at once, with no key request; the text stays
  // remembered.
  if (auto message = unheld(link)) return append({0, "A code", std::move(message)});
  isOpening = true;
  tell();
  open(link, [self = shared_from_this()](std::expected<TunnelConfig, std::string> result) {
    self->isOpening = false;
    // Both key and seal failures become an "A code" row, since no config name is known yet.
    if (!result) return self->append({0, "A code", std::move(result.error())});
    self->keepScanned(std::move(*result));
  });
}

void ImportModel::scanned(TunnelConfig config, std::string_view payload) {
  // Remembered by the full payload; a repeated scan of the same text returns here.
  if (!seenTexts.insert(std::string(payload)).second) return;
  // Anyone can show a plain code, so it does not get to say whether the
  // tunnel comes up on its own: its policy lines stay behind. A sealed
  // link, which only the account's holder can make, keeps its own.
  config.text = TunnelConfig::Policy::stripped(config.text);
  config.policy.reset();
  keepScanned(std::move(config));
}

void ImportModel::keepScanned(TunnelConfig config) {
  // Id and name are taken before the config is moved into keep, for the answer's row and the kept
  // callback.
  const std::string id = config.id;
  const std::string name = configName(config);
  parts.store.keep(std::move(config), std::nullopt,
                   [self = shared_from_this(), id, name](std::optional<std::string> refusal) {
                     if (refusal) return self->append({0, name, "Not added: " + *refusal});
                     if (self->parts.kept) self->parts.kept(id);
                     self->append({0, name, std::nullopt});
                   });
}

void ImportModel::append(Added row) {
  // Row ids start at 1 (pre-increment from 0) and never repeat, even when rows look alike.
  row.id = ++nextRow;
  rows.push_back(std::move(row));
  tell();
}

// ---- opening a link --------------------------------------------------------

std::optional<std::string> ImportModel::unheld(const ImportLink& link) const {
  const auto& accounts = parts.store.accounts();
  if (std::find(accounts.begin(), accounts.end(), link.account) != accounts.end()) return std::nullopt;
  return "This code belongs to a recovery passphrase " + parts.device +
         " does not hold. Enter that passphrase first, then try again.";
}

// Asks for the key of the link's own account, not the first account. Failures get one of four
// messages: no key, a seal that did not open, a config without an identity (the
// update-the-desktop-app wording) or any other unreadable config.
void ImportModel::open(const ImportLink& link, std::function<void(std::expected<TunnelConfig, std::string>)> done) {
  parts.store.accountKey(
      link.account, std::string(reason),
      [self = shared_from_this(), link, done = std::move(done)](std::optional<SecretText> key) {
        if (!key) return done(std::unexpected(self->spokenDevice() + " would not hand over the key."));
        const auto text = Seal::open(bytesOf(*key), link.account, link.sealed);
        if (!text)
          return done(std::unexpected(std::string("This code did not open. Show it again on the Mac and rescan.")));
        auto config = TunnelConfig::read(*text);
        if (config) return done(std::move(*config));
        if (config.error() == TunnelConfig::Failure::unidentified) {
          return done(std::unexpected(std::string(
              "This code was made by an older Bramblecot. Update the desktop app, then show the code again.")));
        }
        done(std::unexpected(std::string("It opened, but what was inside is not a WireGuard config.")));
      });
}

// ---- links and files in hand -----------------------------------------------

void ImportModel::takePasted() {
  failed.reset();
  // Without a pasteboard this is treated as an empty one, which gives the "Nothing to paste"
  // refusal.
  if (!parts.pasteboard) return pasted(std::nullopt);
  // Held weakly so that a pasteboard answering after the model is gone neither revives it nor
  // touches it.
  std::weak_ptr<ImportModel> weak = weak_from_this();
  parts.pasteboard([weak](Board board) {
    if (auto self = weak.lock()) self->pasted(board);
  });
}

void ImportModel::pasted(const Board& board) {
  if (!board) return setRefused(board.error());
  // Surrounding whitespace is trimmed, so a link copied with a trailing newline still reads.
  const std::string text = QString::fromStdString(board->value_or("")).trimmed().toStdString();
  if (text.empty()) return setRefused("Nothing to paste");
  if (auto link = ImportLink::read(text, ImportLink::scheme)) return hold(text, std::move(link));
  setRefused("That is not a tunnel link");
}

void ImportModel::setRefused(std::string words) {
  refusal = std::move(words);
  std::weak_ptr<ImportModel> weak = weak_from_this();
  // Each refusal starts a new refusalStays wait; the timer holds the model weakly and, when it
  // fires, clears the refusal and tells.
  refusalWait = parts.timeline.after(refusalStays, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->refusal.reset();
    self->tell();
  });
  tell();
}

// Does not tell; every caller tells or is about to.
void ImportModel::dropRefused() {
  refusalWait.reset();
  refusal.reset();
}

void ImportModel::setLink(std::string text) {
  std::optional<ImportLink> link = ImportLink::read(text, ImportLink::scheme);
  hold(std::move(text), std::move(link));
}

void ImportModel::hold(std::string text, std::optional<ImportLink> link) {
  // The same text keeps the opened config and failure as they are, but still tells.
  if (text == linkText) return tell();
  linkText = std::move(text);
  linkHeld = std::move(link);
  openedConfig.reset();
  failed.reset();
  if (linkHeld) return unseal();
  tell();
}

void ImportModel::unseal() {
  // A text that does not read as a link is only shown, with nothing opened.
  const std::optional<ImportLink> link = linkRead();
  if (!link) return tell();
  // An unheld account fails at once, without asking the store for any key.
  if (auto message = unheld(*link)) {
    failed = std::move(message);
    return tell();
  }
  isOpening = true;
  tell();
  open(*link, [self = shared_from_this(), link = *link](std::expected<TunnelConfig, std::string> result) {
    self->isOpening = false;
    // A result for a link no longer in hand is dropped.
    if (self->linkRead() == link) {
      if (result) {
        self->openedConfig = std::move(*result);
      } else {
        self->failed = std::move(result.error());
      }
    }
    self->tell();
  });
}

void ImportModel::save() {
  // A second press while the first keep waits would add the tunnel again
  // under another name.
  if (!openedConfig || isKeeping) return;
  // isKeeping set before the request so the card can show a wait and a second press returns early.
  isKeeping = true;
  const std::string id = openedConfig->id;
  tell();
  parts.store.keep(*openedConfig, std::nullopt, [self = shared_from_this(), id](std::optional<std::string> refusal) {
    self->isKeeping = false;
    if (refusal) {
      // On refusal the card stays open with the reason; on success the owner hears kept and is
      // asked to close after watchers see isKeeping false.
      self->failed = "Not added: " + *refusal;
      return self->tell();
    }
    if (self->parts.kept) self->parts.kept(id);
    self->tell();
    if (self->parts.close) self->parts.close();
  });
}

void ImportModel::clearHand() {
  // setLink("") clears the link, its config and the failure; the extra resets also cover a file in
  // hand.
  setLink("");
  openedConfig.reset();
  isFromFile = false;
  tell();
}

void ImportModel::takeOffered() {
  // The setOffered calls below make the store tell, and storeChanged must not take that as a new
  // arrival.
  taking = true;
  // A file on offer wins; a link also on offer stays in the store until a later take.
  if (parts.store.offeredConfig()) {
    TunnelConfig config = *parts.store.offeredConfig();
    parts.store.setOfferedConfig(std::nullopt);
    // The link's rule runs first: it clears `opened`, which must then hold
    // the file.
    setLink("");
    failed.reset();
    openedConfig = std::move(config);
    isFromFile = true;
  } else if (parts.store.offered()) {
    ImportLink link = *parts.store.offered();
    isFromFile = false;
    parts.store.setOffered(std::nullopt);
    // The held text is the link's own written form, so a later setLink of the same text changes
    // nothing.
    std::string text = link.text();
    hold(std::move(text), std::move(link));
  }
  // A link left waiting behind a file is no new arrival.
  offeredLink = parts.store.offered().has_value();
  offeredFile = parts.store.offeredConfig().has_value();
  taking = false;
  tell();
}

// ---- a new self-managed tunnel ---------------------------------------------

void ImportModel::makeTunnel() {
  // A second press while material is awaited does nothing.
  if (isMaking) return;
  failed.reset();
  isMaking = true;
  // A new sparkle seed for each making.
  makeWalk = drawn();
  tell();
  parts.store.material([self = shared_from_this()](std::optional<Material> material) {
    const auto stop = [&self](std::string words) {
      self->failed = std::move(words);
      self->isMaking = false;
      self->tell();
    };
    if (!material) return stop(self->spokenDevice() + " could not make a keypair.");
    const std::optional<std::string> id = self->minted();
    // Without an id the draft cannot be saved, so making stops with a failure.
    if (!id) return stop("No id could be minted for it.");
    const std::string name = self->parts.store.offeredName();
    Template::Pair texts = Template::both(*material, name);
    // Only the local half gets the minted id written into it; the remote half is kept as the
    // template made it.
    self->draft = Drafting{Ident::written(texts.local, *id), std::move(texts.remote), Side::local};
    self->isMaking = false;
    self->tell();
  });
}

void ImportModel::saveDraft() {
  // Nothing happens without a draft or while a keep waits, so a double press cannot add the tunnel
  // twice.
  if (!draft || isKeeping) return;
  failed.reset();
  std::string text = draft->local;
  // The new id reaches only the text kept; the draft shown stays as it is.
  if (!Ident::read(text)) {
    if (const std::optional<std::string> id = minted()) text = Ident::written(text, *id);
  }
  auto config = TunnelConfig::read(text);
  if (!config) {
    // Each parse failure maps to a message about the local half; the remote half is never parsed.
    switch (config.error()) {
      case TunnelConfig::Failure::noInterface: failed = "The local half needs an [Interface] with a PrivateKey."; break;
      case TunnelConfig::Failure::noPeer: failed = "The local half needs a [Peer] with a PublicKey."; break;
      default: failed = "The local half is not a WireGuard config.";
    }
    return tell();
  }
  isKeeping = true;
  const std::string id = config->id;
  tell();
  // The far text travels unchecked, as it stood when the save began.
  parts.store.keep(std::move(*config), draft->remote,
                   [self = shared_from_this(), id](std::optional<std::string> refusal) {
                     self->isKeeping = false;
                     if (refusal) {
                       // Unlike save(), the refusal is shown as the store gave it, with no "Not
                       // added:" prefix.
                       self->failed = *refusal;
                       return self->tell();
                     }
                     if (self->parts.kept) self->parts.kept(id);
                     self->tell();
                     if (self->parts.close) self->parts.close();
                   });
}

void ImportModel::putDraftAway() {
  draft.reset();
  failed.reset();
  tell();
}

void ImportModel::pickSide(Side side) {
  // Picking the side already shown does not tell.
  if (!draft || draft->side == side) return;
  draft->side = side;
  tell();
}

void ImportModel::editDraft(Side side, std::string text) {
  if (!draft) return;
  std::string& half = side == Side::local ? draft->local : draft->remote;
  // An unchanged edit keeps any failure and does not tell.
  if (half == text) return;
  half = std::move(text);
  failed.reset();
  tell();
}

void ImportModel::refusePaste(std::string words) {
  if (!draft) return;
  failed = std::move(words);
  tell();
}

void ImportModel::dismissFailure() {
  if (!failed) return;
  failed.reset();
  tell();
}

// ---- derived ---------------------------------------------------------------

bool ImportModel::held() const { return linkRead().has_value() || isFromFile || draft.has_value(); }

// Order of priority: an open scanner hides everything, then the draft, the link, then the file. A
// draft opened with a link also in hand shows the draft.
ImportModel::Showing ImportModel::showing() const {
  if (isScanning) return isUnlocking ? Showing::unlocking : Showing::camera;
  if (draft) return Showing::draft;
  if (linkRead()) return Showing::linkInHand;
  if (isFromFile) return Showing::fileInHand;
  return Showing::choices;
}

// All failure rows are kept, but only the last two successes. For rows A kept, B refused, C kept,
// D kept, the backward walk takes D and C (budget 2 then 1), then B, and skips A, so the result
// reads B, C, D with one hidden.
std::vector<ImportModel::Added> ImportModel::shownRows() const {
  std::vector<Added> out;
  int budget = 2;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (row->why) {
      out.push_back(*row);
    } else if (budget > 0) {
      --budget;
      out.push_back(*row);
    }
  }
  return {out.rbegin(), out.rend()};
}

std::string ImportModel::shownHalf() const {
  if (!draft) return {};
  return draft->side == Side::local ? draft->local : draft->remote;
}

// ---- words -----------------------------------------------------------------

std::string ImportModel::spokenDevice() const {
  // "this phone" becomes "This phone"; an empty device stays empty.
  QString word = QString::fromStdString(parts.device);
  if (!word.isEmpty()) {
    // A surrogate pair is one character: upper-case it whole.
    const qsizetype first = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
    word = word.left(first).toUpper() + word.mid(first);
  }
  return word.toStdString();
}

std::string ImportModel::scanNote() const {
  return "Point " + parts.device + " at the Bramblecot app on another device, or at a WireGuard config's code.";
}

// Computes shownRows again through hiddenCount, so a count of 2 reads "2 more tunnels kept".
std::string ImportModel::hiddenLine() const {
  const std::size_t count = hiddenCount();
  if (count == 0) return {};
  if (count == 1) return "1 more tunnel kept";
  return std::to_string(count) + " more tunnels kept";
}

std::string ImportModel::pasteTitle() const {
  if (refusal) return *refusal;
  return PlatformWords::press.toStdString() + " to paste the link";
}

std::string ImportModel::pasteNote() const {
  return refusal ? "Copy the link under the code in the desktop app, then press again."
                 : "The link under the code the desktop app is showing.";
}

std::string ImportModel::configName(const TunnelConfig& config) {
  // A label that is absent or empty falls back to "Tunnel".
  return config.label && !config.label->empty() ? Proto::shownName(*config.label) : "Tunnel";
}

std::string ImportModel::guidance() {
  return "Keys and addresses are filled in. Replace " + std::string(Template::endpointHost) +
         " with the far side's address, then save. The far side's file is the one to give that machine, and is "
         "kept here for reference only.";
}
