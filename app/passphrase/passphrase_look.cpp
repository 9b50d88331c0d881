/*
 * Turns a PassphraseFlow's current state into plain display values: the rows that stand, the
 * step's title and paragraph, the scan and paste cards, the received note, each confirmation cell
 * and the entering buttons. Each function reads the flow only through its accessors and keeps no
 * state, so widgets can call them in any order after a change. The entering step splits three
 * ways: with no scan result and no scan running, it shows the paste group, grid and buttons; while
 * scanning, the lens; once scanned, the received row.
 */
#include "passphrase/passphrase_look.hpp"

#include "controls/elide.hpp"
#include "unicode/unicode.hpp"
#include "visual/platform.hpp"
#include "visual/symbol_names.hpp"

#include <algorithm>

using Step = PassphraseStep;

// "open" means entering with neither a scan result nor a scan running; the paste group, grid and
// entering buttons share it, so starting a scan hides all three together.
PassphraseLook::Rows PassphraseLook::rows(const PassphraseFlow& flow) {
  const Step step = flow.step();
  const bool entering = step == Step::entering;
  const bool open = entering && !flow.scanned() && !flow.scanning();
  Rows rows;
  // The paragraph row asks paragraph() itself rather than repeating its rules, so the row and the
  // text cannot disagree.
  rows.paragraph = paragraph(step, flow.parameters().required, flow.parameters().device).has_value();
  rows.ways = step == Step::choosing;
  rows.scanCard = entering && !flow.scanned();
  rows.pasteGroup = open;
  rows.received = entering && flow.scanned().has_value();
  rows.lens = entering && !flow.scanned() && flow.scanning();
  rows.grid = open;
  rows.newWords = step == Step::issuing;
  rows.confirmation = step == Step::confirming;
  rows.failure = flow.failure().has_value();
  rows.enteringButtons = open;
  return rows;
}

QString PassphraseLook::title(Step step) {
  switch (step) {
    case Step::choosing: return QStringLiteral("Recovery passphrase");
    case Step::entering: return QStringLiteral("Add your recovery passphrase");
    case Step::issuing:
    case Step::confirming: return QStringLiteral("New recovery passphrase");
  }
  // Reached only for a value outside the enum's four steps.
  return {};
}

std::optional<QString> PassphraseLook::paragraph(Step step, bool required, const QString& device) {
  if (required) {
    // A required screen keeps its paragraph for choosing and issuing only; entering and confirming
    // show none.
    if (step != Step::choosing && step != Step::issuing) return std::nullopt;
    return QStringLiteral("Every tunnel on ") + device +
           QStringLiteral(" is attached to a recovery passphrase, and it is what lets a tunnel be handed to ") +
           device +
           QStringLiteral(
               ". Create one now, or use one you already have. Without it, tunnels bought with it cannot "
               "be recovered — keep it somewhere safe. It will not be shown again.");
  }
  switch (step) {
    case Step::entering:
      return QStringLiteral(
          "Paste the twelve words of your recovery passphrase, or type them in order. The tunnels bought with it "
          "arrive on their own.");
    case Step::confirming:
      return QStringLiteral("To confirm the passphrase works, please fill in the two missing words.");
    case Step::choosing:
    case Step::issuing:
      return QStringLiteral(
          "In order to purchase tunnels you must first create a passphrase. Every purchased tunnel is attached to "
          "this passphrase. Without it, your purchases are not recoverable. Please keep it in a safe place, it will "
          "not be shown again.");
  }
  // Reached only for a value outside the enum's four steps.
  return std::nullopt;
}

PassphraseLook::ScanCard PassphraseLook::scanCard(const PassphraseFlow& flow) {
  ScanCard card;
  card.turned = flow.scanning();
  card.accessible = flow.scanning() ? QStringLiteral("Stop scanning") : QStringLiteral("Scan the code");
  card.enabled = !flow.taken();
  card.opacity = flow.taken() ? dimmedCard : 1;
  return card;
}

PassphraseLook::PasteCard PassphraseLook::pasteCard(const PassphraseFlow& flow) {
  PasteCard card;
  // Refusal is checked first, so a refused paste shows its message even if something was detected
  // or pasted; detection in turn wins over a pasted link.
  if (flow.refused()) {
    card.title = *flow.refused();
    card.note = QStringLiteral("Copy the link under the code on the other device, then press again.");
    card.icon = Symbols::xmarkSealFill;
    card.iconTone = Tone::bad;
    card.titleTone = Tone::bad;
  } else if (flow.detected()) {
    card.title = QStringLiteral("Passphrase detected");
    card.note = QStringLiteral("The twelve words are in the boxes below.");
    card.icon = Symbols::checkmarkSealFill;
  } else if (flow.pasted()) {
    card.title = QStringLiteral("Link confirmed");
    card.note = Elide::id(QString::fromStdString(flow.pasted()->id)) + QStringLiteral(" is ready to keep on ") +
                flow.parameters().device + QStringLiteral(".");
    card.icon = Symbols::checkmarkSealFill;
  } else {
    card.title = PlatformWords::press + QStringLiteral(" to paste the link");
    card.note = QStringLiteral("The link copied under the code on the other device.");
    card.icon = Symbols::docOnClipboard;
    card.pressSymbol = true;
  }
  // Only the default card sets pressSymbol, so its accessible name is spelled out instead of taken
  // from the title.
  card.accessible = card.pressSymbol ? QStringLiteral("Paste the link") : card.title;
  card.enabled = !flow.taken() && !flow.refused();
  // The card dims only when the flow is taken without this card's paste or detection; a pasted or
  // detected card is disabled but stays at full opacity.
  const bool typedInto = flow.taken() && !flow.pasted() && !flow.detected();
  card.opacity = typedInto ? dimmedCard : 1;
  return card;
}

PassphraseLook::Received PassphraseLook::received(const PassphraseFlow& flow) {
  Received received;
  received.note = QStringLiteral("The recovery passphrase this code carries is ready to keep on ") +
                  flow.parameters().device + QStringLiteral(".");
  if (flow.scanned()) received.id = Elide::id(QString::fromStdString(flow.scanned()->id));
  return received;
}

QString PassphraseLook::placeholder(std::string_view word) {
  const std::vector<std::size_t> starts = unicode::grapheme_starts(word);
  // The first grapheme ends at starts[1] and the dot count is starts.size() minus 2, so fewer than
  // two entries yields an empty placeholder.
  if (starts.size() < 2) return {};
  QString shown = QString::fromUtf8(word.data(), qsizetype(starts[1]));
  shown += QString(qsizetype(starts.size() - 2), QLatin1Char('.'));
  return shown;
}

PassphraseLook::ConfirmCell PassphraseLook::confirmCell(const PassphraseFlow& flow, int position) {
  ConfirmCell cell;
  const auto& asked = flow.asked();
  const auto found = std::find(asked.begin(), asked.end(), position);
  const auto& minted = flow.minted();
  // The word falls back to empty for a position outside minted, which then gives an empty
  // placeholder.
  const std::string word = position >= 0 && std::size_t(position) < minted.size() ? minted[std::size_t(position)] : "";
  if (found == asked.end()) return cell;
  cell.asked = true;
  // index is the place in the asked list; the typed text is read from back() at that index clamped
  // to 1, so a third asked entry would read the second box.
  cell.index = int(found - asked.begin());
  cell.last = cell.index == int(asked.size()) - 1;
  cell.placeholder = placeholder(word);
  const std::string& typed = flow.back()[std::size_t(std::min(cell.index, 1))];
  // An exact match tints accent; empty text or a prefix tints warn, e.g. "ap" for "apple";
  // anything else, such as "ax", tints bad and marks the cell astray.
  if (typed == word) {
    cell.tint = Tone::accent;
  } else if (typed.empty() || word.starts_with(typed)) {
    cell.tint = Tone::warn;
  } else {
    cell.tint = Tone::bad;
    cell.astray = true;
  }
  return cell;
}

PassphraseLook::EnteringButtons PassphraseLook::enteringButtons(const PassphraseFlow& flow) {
  EnteringButtons buttons;
  // Back appears only when the passphrase is not required.
  buttons.back = !flow.parameters().required;
  buttons.clearEnabled = !flow.untouched();
  buttons.clearOpacity = flow.untouched() ? dimmedText : 1;
  // Add is enabled once no box is empty, or whenever a pasted link stands, whatever the boxes
  // hold.
  buttons.addEnabled = !flow.someBoxEmpty() || flow.pasted().has_value();
  return buttons;
}
