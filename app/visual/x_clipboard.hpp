#pragma once
// An X selection's plain text, read on a connection of its own so that the
// caller may block a worker thread on it: the owner is asked for UTF-8 text
// into a property of a window of the reader's own, large texts are taken in
// INCR chunks, and the reading stops as soon as the text would pass a bound,
// so a huge clipboard costs no more than the bound to refuse or to cut.
// Every way it can fail comes back as an outcome of its own, for the
// caller to tell its user.

#include <QString>

#include <chrono>
#include <stop_token>
#include <string>

namespace XClipboard {

enum class Outcome {
  // `text` holds the text, or its start when `cut`.
  text,
  // The text is larger than the bound; what was read is dropped.
  tooLarge,
  // Nobody owns the selection, or its owner offers no UTF-8 text.
  none,
  // The owner went quiet for longer than the patience allowed, or
  // trickled its text past twice the patience.
  noAnswer,
  // The owner went away (its window destroyed, as when its program ends)
  // before all of its text had come.
  ownerGone,
  // The connection to the display broke during the read.
  lost,
  // No connection to the display: the server refused one (it serves as
  // many clients as it allows already) or is not there.
  unreachable,
  // The caller asked the read to stop.
  stopped,
};

struct Ask {
  // The most UTF-8 bytes taken.
  qsizetype largestBytes = 0;
  // How long the owner may stay quiet at each step; the whole read ends
  // after twice this, however the owner trickles its chunks.
  std::chrono::milliseconds patience{1000};
  // When not empty, a MIME type or target name looked for among the
  // targets the owner offers.
  QString marker;
  // Past the bound: the text's first `largestBytes` (whole characters)
  // rather than nothing.
  bool keepsStart = false;
  // The PRIMARY selection (what is selected, pasted with the middle
  // button) rather than CLIPBOARD.
  bool primary = false;
};

struct Read {
  Outcome outcome = Outcome::unreachable;
  QString text;
  // `text` is only the start of a longer text.
  bool cut = false;
  // The owner also offers the marker.
  bool marked = false;
};

// Blocks until the selection's text on `display` has come, it is known to
// pass the bound (when the start is not kept), the owner has not answered
// in time or has gone, the connection fails, or `stop` is asked for (which
// ends any wait on the owner at once).
Read read(const std::string& display, const Ask& ask, std::stop_token stop = {});

// The whole characters at the start of `bytes` of UTF-8, whose end may cut
// a character in two: the cut one is left out.
QString wholeCharacters(const QByteArray& bytes);

}  // namespace XClipboard
