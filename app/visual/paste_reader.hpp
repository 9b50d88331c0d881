#pragma once
// The one road a paste's text takes from the clipboard into a text box.
// Qt reads another X client's clipboard whole on the window's thread before
// any of it can be looked at, waiting on the owner as long as it takes to
// serve it: megabytes from a slow owner held the whole app for seconds. A
// box asks here instead: the app's own clipboard, and platforms without X,
// are read at once (nothing crosses to another program), and another X
// client's text is read on a worker, over a connection of its own, up to
// the box's bound, then handed to the box on its own thread.

#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
    // No text to paste: an empty clipboard, no text on it, or an owner that
    // never answered.
    none,
  };

  struct Pasted {
    Outcome outcome = Outcome::none;
    QString text;
    // `text` is only the start of what was offered.
    bool cut = false;
    // The clipboard also holds the marker.
    bool marked = false;
    bool operator==(const Pasted&) const = default;
  };

  using Take = std::function<void(const Pasted&)>;

  // Reads for `box`: nothing is handed over once it is gone.
  PasteReader(QObject* box, Ask ask);

  // Reads the clipboard, or with `mode` Selection what is selected (the
  // middle button's paste), and calls `take` with it on the box's thread:
  // at once when the text is the app's own or there is no X, else once a
  // worker has read it. A read started later drops any still under way.
  void read(Take take, QClipboard::Mode mode = QClipboard::Clipboard);
  // Whether a read is under way on a worker.
  bool reading() const;

  // A read of the clipboard's text for a model behind a button: calls its
  // `take` on `box`'s thread with the text, or none when there is none,
  // and never once `box` is gone. A text past `largestBytes` comes as its
  // start, which a caller looking for something short refuses as it
  // refuses any other text.
  using TextTake = std::function<void(std::optional<QString>)>;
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

 private:
  QPointer<QObject> box_;
  Ask ask_;
  // Shared with the answers under way, which land only while theirs is
  // still the last read asked for.
  struct Under {
    int last = 0;
    bool reading = false;
  };
  std::shared_ptr<Under> under_ = std::make_shared<Under>();
};
