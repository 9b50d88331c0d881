#pragma once
// What the passphrase screen shows for a state of its flow: which rows
// stand, the title and paragraph, the three cards of the entering step, the
// cells of the confirmation grid and the buttons. Plain values; the widgets
// draw them as they are.

#include "passphrase/passphrase_flow.hpp"
#include "passphrase/passphrase_tone.hpp"

#include <QString>

#include <optional>

struct PassphraseLook {
  // The rows of the screen, top to bottom; each stands only when true.
  struct Rows {
    bool paragraph = false;
    bool ways = false;
    bool scanCard = false;
    bool pasteGroup = false;  // "OR" rule, paste card, "OR" rule
    bool received = false;    // row 6 is one of these three
    bool lens = false;
    bool grid = false;
    bool newWords = false;
    bool confirmation = false;
    bool failure = false;
    bool enteringButtons = false;
    bool operator==(const Rows&) const = default;
  };
  static Rows rows(const PassphraseFlow& flow);

  static QString title(PassphraseStep step);
  // None when the screen shows no paragraph. A required screen tells the
  // user on its choosing and issuing steps that the words are shown once,
  // and shows none on the others.
  static std::optional<QString> paragraph(PassphraseStep step, bool required, const QString& device);

  struct ScanCard {
    bool turned = false;  // the chevron, a quarter turn while scanning
    QString accessible;
    bool enabled = true;
    double opacity = 1;
  };
  static ScanCard scanCard(const PassphraseFlow& flow);

  struct PasteCard {
    QString title;
    QString note;
    QString icon;
    Tone iconTone = Tone::accent;
    Tone titleTone = Tone::ink;
    bool pressSymbol = false;
    QString accessible;
    bool enabled = true;
    double opacity = 1;
  };
  static PasteCard pasteCard(const PassphraseFlow& flow);

  struct Received {
    QString note;
    QString id;  // elided
  };
  static Received received(const PassphraseFlow& flow);

  // One cell of the confirmation grid, for a word position.
  struct ConfirmCell {
    bool asked = false;
    int index = -1;           // its place in the asked pair
    bool last = false;        // the last asked box
    Tone tint = Tone::muted;  // the number; and the border and text while asked
    bool astray = false;      // a typed text the drawn word does not begin with
    QString placeholder;
  };
  static ConfirmCell confirmCell(const PassphraseFlow& flow, int position);
  // The first character of the word and a full stop for every further one
  // (characters as folding counts them); empty for an empty word.
  static QString placeholder(std::string_view word);

  struct EnteringButtons {
    bool back = false;
    bool clearEnabled = false;
    double clearOpacity = 1;
    bool addEnabled = false;
  };
  static EnteringButtons enteringButtons(const PassphraseFlow& flow);

  // Opacity of a disabled text button, and of a card that cannot be
  // pressed.
  static constexpr double dimmedText = 0.35;
  static constexpr double dimmedCard = 0.45;
  static constexpr double cardEase = 0.2;
};
