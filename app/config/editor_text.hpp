#pragma once
// The editor's text kept byte for byte beside the rich-text document that
// shows it. The document turns CR LF, CR, LF and U+2029 alike into one block
// break, so this keeps each block break's own terminator, rebuilds the exact
// text after every edit of the document and maps positions between the two
// (they differ only where a terminator is two units long).

#include <QString>
#include <QStringView>

#include <vector>

class EditorText {
 public:
  // How the document writes a block break in its raw text.
  static constexpr char16_t blockBreak = 0x2029;

  // The most text a paste or a drop may leave in the editor, in UTF-8
  // bytes. The document under the editor lays out and draws the whole text,
  // so a paste, a load and an undo cost in proportion to it; up to this
  // they stay well inside a frame, and a config this long is already far
  // past any a tunnel needs.
  static constexpr qsizetype largest = qsizetype(128) << 10;
  // Why a paste or a drop that would go past `largest` was not taken.
  static const QString tooLarge;

  // The terminators the document makes block breaks of, in order: CR LF
  // (one), CR, LF, U+2029, and the two frame marks U+FDD0 and U+FDD1.
  static std::vector<QString> terminators(QStringView text);

  // Takes `text` as the whole text. `documentRaw` is the document's raw text
  // after it loaded `text`; each block break there is paired with the
  // terminator it came from. Where the document changed a character, its
  // own character is kept, so the two stay in step.
  void load(const QString& text, const QString& documentRaw);

  // After the document changed to `documentRaw`, `at` being where it says
  // the change began. Block breaks in the changed stretch take the
  // terminators of `incoming` when it holds as many; otherwise the ones the
  // stretch held before, in order, then a line feed each. Returns whether the text changed; a change of formats alone
  // does not.
  bool change(const QString& documentRaw, int at, const std::vector<QString>& incoming = {});

  const QString& text() const { return text_; }
  // Whether the text with `incoming` in place of `replaced` stays within
  // `largest`.
  bool takes(int replacedFrom, int replacedLength, QStringView incoming) const;
  // Grows by one with every load and every change of the text.
  int revision() const { return revision_; }

  // A document position as a position in the text, and back. A text
  // position inside a CR LF maps to the block break.
  int toText(int documentPosition) const;
  int toDocument(int textPosition) const;

 private:
  void rebuild();

  QString text_;
  QString raw_;
  std::vector<QString> terms_;
  // Per block break: its position in the raw text, and the units that the
  // terminators before it add in the text.
  std::vector<int> breaks_;
  std::vector<int> extraBefore_;
  int revision_ = 0;
};
