#include "visual/paste_reader.hpp"

#include "visual/animation.hpp"
#include "visual/x_clipboard.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <stop_token>
#include <utility>

const QString PasteReader::unreadable = QStringLiteral("The copied text could not be read");

struct PasteReader::Under {
  QPointer<QObject> box;
  int last = 0;
  // The read under way: whom its text goes to, what stops its worker, and
  // the timer that gives up on it.
  Take take;
  std::stop_source stop{std::nostopstate};
  std::unique_ptr<seams::Ticket> giveUp;

  // Nothing of the read under way lands any more, and its worker stops.
  void drop() {
    if (stop.stop_possible()) stop.request_stop();
    giveUp.reset();
    take = nullptr;
  }
};

namespace {

std::atomic<std::chrono::milliseconds::rep> patienceMs{1000};
seams::Timeline* patienceTimeline = nullptr;

// Whether the text would come from another X client, and so could take as
// long as that client takes to serve it.
bool fromAnotherClient(QClipboard::Mode mode) {
  if (QGuiApplication::platformName() != u"xcb") return false;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return mode == QClipboard::Selection ? !clipboard->ownsSelection() : !clipboard->ownsClipboard();
}

// The clipboard as Qt holds it, read on this thread: only for the app's
// own text, or where no other program is asked.
PasteReader::Pasted readHere(QClipboard::Mode mode, const PasteReader::Ask& ask) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
  if (!data || !data->hasText()) return {};
  PasteReader::Pasted pasted = PasteReader::bounded(data->text(), ask);
  pasted.marked = !ask.marker.isEmpty() && data->hasFormat(ask.marker);
  return pasted;
}

PasteReader::Pasted unread(PasteReader::Unread why) {
  PasteReader::Pasted pasted;
  pasted.outcome = PasteReader::Outcome::unread;
  pasted.why = why;
  return pasted;
}

// What the worker's read gives the box; none for a read that was stopped,
// which nobody waits for.
std::optional<PasteReader::Pasted> pastedOf(const XClipboard::Read& read) {
  using Outcome = PasteReader::Outcome;
  using Unread = PasteReader::Unread;
  switch (read.outcome) {
    case XClipboard::Outcome::text: return PasteReader::Pasted{Outcome::text, read.text, read.cut, read.marked};
    case XClipboard::Outcome::tooLarge: return PasteReader::Pasted{Outcome::tooLarge, {}, false, read.marked};
    case XClipboard::Outcome::none: return PasteReader::Pasted{};
    case XClipboard::Outcome::noAnswer: return unread(Unread::noAnswer);
    case XClipboard::Outcome::ownerGone: return unread(Unread::ownerGone);
    case XClipboard::Outcome::lost: return unread(Unread::lost);
    case XClipboard::Outcome::unreachable: return unread(Unread::unreachable);
    case XClipboard::Outcome::stopped: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

PasteReader::PasteReader(QObject* box, Ask ask) : ask_(std::move(ask)), under_(std::make_shared<Under>()) {
  under_->box = box;
}

PasteReader::~PasteReader() { under_->drop(); }

std::chrono::milliseconds PasteReader::patience() { return std::chrono::milliseconds(patienceMs.load()); }

void PasteReader::setPatience(std::chrono::milliseconds patience) { patienceMs.store(patience.count()); }

void PasteReader::setTimeline(seams::Timeline* timeline) { patienceTimeline = timeline; }

bool PasteReader::reading() const { return bool(under_->take); }

void PasteReader::land(const std::shared_ptr<Under>& under, int number, const Pasted& pasted) {
  // A later paste, the box gone or the read already answered make this
  // one nobody's.
  if (!under->box || under->last != number || !under->take) return;
  Take take = std::move(under->take);
  under->drop();
  take(pasted);
}

void PasteReader::read(Take take, QClipboard::Mode mode) {
  under_->drop();
  const int number = ++under_->last;
  if (mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection()) return;
  if (!fromAnotherClient(mode)) {
    take(readHere(mode, ask_));
    return;
  }
  under_->take = std::move(take);
  under_->stop = std::stop_source();
  seams::Timeline& timeline = patienceTimeline ? *patienceTimeline : Motion::eventLoop();
  const double bound = 2 * std::chrono::duration<double>(patience()).count();
  under_->giveUp = timeline.after(bound, [weak = std::weak_ptr<Under>(under_), number] {
    const std::shared_ptr<Under> under = weak.lock();
    if (!under) return;
    land(under, number, unread(Unread::noAnswer));
  });
  const XClipboard::Ask far{ask_.largestBytes, patience(), ask_.marker, ask_.keepsStart, mode == QClipboard::Selection};
  QThreadPool::globalInstance()->start([weak = std::weak_ptr<Under>(under_), number, far,
                                        stop = under_->stop.get_token(),
                                        display = qEnvironmentVariable("DISPLAY").toStdString()] {
    const std::optional<Pasted> pasted = pastedOf(XClipboard::read(display, far, stop));
    QCoreApplication* app = QCoreApplication::instance();
    if (!pasted || !app) return;
    QMetaObject::invokeMethod(
        app,
        [weak, number, answer = *pasted] {
          if (const std::shared_ptr<Under> under = weak.lock()) land(under, number, answer);
        },
        Qt::QueuedConnection);
  });
}

PasteReader::TextRead PasteReader::textReader(QObject* box, qsizetype largestBytes) {
  auto reader = std::make_shared<PasteReader>(box, Ask{largestBytes, true, {}});
  return [reader](TextTake take) {
    reader->read([take = std::move(take)](const Pasted& pasted) {
      switch (pasted.outcome) {
        case Outcome::text: take(pasted.text); return;
        case Outcome::unread: take(std::unexpected(unreadable)); return;
        case Outcome::tooLarge:
        case Outcome::none: take(std::nullopt); return;
      }
    });
  };
}

qsizetype PasteReader::utf8Bytes(QStringView text) {
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      bytes += 4;
      ++i;
    } else {
      // A lone surrogate goes out as U+FFFD, three bytes.
      bytes += 3;
    }
  }
  return bytes;
}

bool PasteReader::fits(QStringView before, QStringView incoming, QStringView after, qsizetype largestBytes) {
  // Each unit is at least one byte: a text far past the bound is known so
  // without counting it.
  if (incoming.size() > largestBytes) return false;
  return utf8Bytes(before) + utf8Bytes(incoming) + utf8Bytes(after) <= largestBytes;
}

PasteReader::Pasted PasteReader::bounded(const QString& text, const Ask& ask) {
  if (text.size() <= ask.largestBytes / 3 || utf8Bytes(text) <= ask.largestBytes)
    return {Outcome::text, text, false, false};
  if (!ask.keepsStart) return {Outcome::tooLarge, {}, false, false};
  // Whole characters up to the bound.
  qsizetype bytes = 0;
  qsizetype units = 0;
  while (units < text.size()) {
    const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate();
    const qsizetype width = utf8Bytes(QStringView(text).sliced(units, pair ? 2 : 1));
    if (bytes + width > ask.largestBytes) break;
    bytes += width;
    units += pair ? 2 : 1;
  }
  return {Outcome::text, text.first(units), true, false};
}
