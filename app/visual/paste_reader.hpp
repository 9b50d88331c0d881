#pragma once
// The one road a paste's text takes from the clipboard into a text box.
// Qt reads another X client's clipboard whole on the window's thread before
// any of it can be looked at, waiting on the owner as long as it takes to
// serve it: megabytes from a slow owner held the whole app for seconds. A
// box asks here instead: the app's own clipboard, and platforms without X,
// are read at once (nothing crosses to another program), and another X
// client's text is read on a worker, over a connection of its own, up to
// the box's bound, then handed to the box on its own thread. Nothing else
// is ever read on the window's thread: a read that fails (no connection to
// the display, the connection lost, an owner that never answers, trickles
// past the patience or goes mid-transfer) comes to the box as such, and the
// box says so with `unreadable`.

#include <QClipboard>
#include <QObject>
#include <QString>
#include <QStringView>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace seams {
class Timeline;
}

class PasteReader {
 public:
  struct Ask {
    // The most a box takes from one paste, in UTF-8 bytes.
    qsizetype largestBytes = 0;
    // Past the bound, the text's start (cut between characters) rather
    // than nothing: for boxes that take what fits.
    bool keepsStart = false;
    // A MIME type looked for beside the text.
    QString marker;
  };

  enum class Outcome {
    text,
    // Larger than the bound, and the start is not kept.
    tooLarge,
    // No text to paste: an empty clipboard, or no text on it.
    none,
    // The text could not be read; `why` says why.
    unread,
  };

  // Why a text could not be read.
  enum class Unread {
    // No connection to the display for the worker.
    unreachable,
    // Its connection broke during the read.
    lost,
    // The owner went away before all of its text had come.
    ownerGone,
    // The owner did not answer, or did not finish, within the patience.
    noAnswer,
  };

  // What every box says of a paste that could not be read, where it shows
  // its other refusals; nothing in the box changes.
  static const QString unreadable;

  struct Pasted {
    Outcome outcome = Outcome::none;
    QString text;
    // `text` is only the start of what was offered.
    bool cut = false;
    // The clipboard also holds the marker.
    bool marked = false;
    // With `unread`: why.
    Unread why = Unread::unreachable;
    bool operator==(const Pasted&) const = default;
  };

  using Take = std::function<void(const Pasted&)>;

  // Reads for `box`: nothing is handed over once it is gone, or once this
  // reader is.
  PasteReader(QObject* box, Ask ask);
  // Stops a read under way; its answer never comes.
  ~PasteReader();
  PasteReader(const PasteReader&) = delete;
  PasteReader& operator=(const PasteReader&) = delete;

  // Reads the clipboard, or with `mode` Selection what is selected (the
  // middle button's paste), and calls `take` with it on the box's thread:
  // at once when the text is the app's own or there is no X, else once a
  // worker has read it or has failed to, or twice the patience has passed
  // on the timeline (`unread`, `noAnswer`). Each read gets one answer at
  // most: a read started later stops any still under way, whose answer
  // never comes.
  void read(Take take, QClipboard::Mode mode = QClipboard::Clipboard);
  // Whether a read is under way on a worker.
  bool reading() const;

  // The clipboard's text as a model behind a button takes it: the text, or
  // none when there is none; or the words saying it could not be read.
  using Board = std::expected<std::optional<QString>, QString>;
  // A read of the clipboard's text for such a model: calls its `take` on
  // `box`'s thread, and never once `box` is gone. A text past
  // `largestBytes` comes as its start, which a caller looking for something
  // short refuses as it refuses any other text.
  using TextTake = std::function<void(Board)>;
  using TextRead = std::function<void(TextTake)>;
  static TextRead textReader(QObject* box, qsizetype largestBytes);

  // What a text held in full gives for `ask`.
  static Pasted bounded(const QString& text, const Ask& ask);
  // The UTF-8 length of `text`.
  static qsizetype utf8Bytes(QStringView text);
  // Whether `before`, `incoming` and `after` together stay within
  // `largestBytes` of UTF-8.
  static bool fits(QStringView before, QStringView incoming, QStringView after, qsizetype largestBytes);

  // How long a worker waits on a quiet owner at each step before it gives
  // up; twice this bounds a whole read, and so how long quitting waits on
  // one. The tests that hold an owner back on purpose wait longer.
  static std::chrono::milliseconds patience();
  static void setPatience(std::chrono::milliseconds patience);
  // The timeline whose timer gives up on a read after twice the patience:
  // the event loop's unless a test sets one (none goes back to it). Set it
  // before any read and only on the window's thread.
  static void setTimeline(seams::Timeline* timeline);

 private:
  struct Under;
  // Hands `pasted` to the read numbered `number` if it is still the one
  // under way and its box is still there.
  static void land(const std::shared_ptr<Under>& under, int number, const Pasted& pasted);

  Ask ask_;
  // The box, and the read under way, shared with its worker's answer and
  // its patience timer, which land only while theirs is still the last
  // read asked for.
  std::shared_ptr<Under> under_;
};
