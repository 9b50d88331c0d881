#include "visual/paste_reader.hpp"

#include "visual/x_clipboard.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QThreadPool>

#include <atomic>
#include <utility>

namespace {

std::atomic<std::chrono::milliseconds::rep> patienceMs{1000};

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

}  // namespace

PasteReader::PasteReader(QObject* box, Ask ask) : box_(box), ask_(std::move(ask)) {}

std::chrono::milliseconds PasteReader::patience() { return std::chrono::milliseconds(patienceMs.load()); }

void PasteReader::setPatience(std::chrono::milliseconds patience) { patienceMs.store(patience.count()); }

bool PasteReader::reading() const { return under_->reading; }

void PasteReader::read(Take take, QClipboard::Mode mode) {
  const int number = ++under_->last;
  if (mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection()) {
    under_->reading = false;
    return;
  }
  if (!fromAnotherClient(mode)) {
    under_->reading = false;
    take(readHere(mode, ask_));
    return;
  }
  under_->reading = true;
  const XClipboard::Ask far{ask_.largestBytes, patience(), ask_.marker, ask_.keepsStart, mode == QClipboard::Selection};
  QThreadPool::globalInstance()->start([box = box_, under = under_, number, mode, ask = ask_, far,
                                        take = std::move(take),
                                        display = qEnvironmentVariable("DISPLAY").toStdString()]() mutable {
    XClipboard::Read read = XClipboard::read(display, far);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [box = std::move(box), under = std::move(under), number, mode, ask = std::move(ask), take = std::move(take),
         read = std::move(read)] {
          // A later paste, or the box gone, makes this one nobody's.
          if (!box || under->last != number) return;
          under->reading = false;
          switch (read.outcome) {
            case XClipboard::Outcome::text: take({Outcome::text, read.text, read.cut, read.marked}); return;
            case XClipboard::Outcome::tooLarge: take({Outcome::tooLarge, {}, false, read.marked}); return;
            case XClipboard::Outcome::failed:
              // The display would not take a second connection: Qt's own
              // read, as before.
              take(readHere(mode, ask));
              return;
            case XClipboard::Outcome::none:
            case XClipboard::Outcome::noAnswer: take({}); return;
          }
        },
        Qt::QueuedConnection);
  });
}

PasteReader::TextRead PasteReader::textReader(QObject* box, qsizetype largestBytes) {
  auto reader = std::make_shared<PasteReader>(box, Ask{largestBytes, true, {}});
  return [reader](TextTake take) {
    reader->read([take = std::move(take)](const Pasted& pasted) {
      take(pasted.outcome == Outcome::text ? std::optional<QString>(pasted.text) : std::nullopt);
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
