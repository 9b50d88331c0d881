#pragma once
// The X clipboard's plain text, read on a connection of its own so that the
// caller may block a worker thread on it: the owner is asked for UTF-8 text
// into a property of a window of the reader's own, large texts are taken in
// INCR chunks, and the reading stops as soon as the text would pass a bound,
// so a huge clipboard costs no more than the bound to refuse.

#include <QString>

#include <chrono>
#include <string>

namespace XClipboard {

enum class Outcome {
  // `text` holds the whole text.
  text,
  // The text is larger than the bound; what was read is dropped.
  tooLarge,
  // Nobody owns the clipboard, or its owner offers no UTF-8 text.
  none,
  // The owner went quiet for longer than the patience allowed.
  noAnswer,
  // The display could not be reached.
  failed,
};

struct Read {
  Outcome outcome = Outcome::failed;
  QString text;
  // The owner also offers `marker` (a MIME type or target name).
  bool marked = false;
};

// Blocks until the text of the CLIPBOARD selection on `display` has come,
// it is known to pass `largestBytes` of UTF-8, or the owner has not answered
// for `patience` (or the whole read has taken twice that). `marker`, when
// not empty, is looked for among the targets the owner offers.
Read read(const std::string& display, qsizetype largestBytes, std::chrono::milliseconds patience,
          const QString& marker = {});

}  // namespace XClipboard
