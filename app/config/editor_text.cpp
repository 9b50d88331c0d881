#include "config/editor_text.hpp"

#include "visual/paste_reader.hpp"

#include <algorithm>

namespace {

bool breaksBlock(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\n' || u == u'\r' || u == EditorText::blockBreak || u == 0xFDD0 || u == 0xFDD1;
}

// The terminator starting at `at` in `text`, which holds a block break there.
QString terminatorAt(QStringView text, qsizetype at) {
  if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') return QStringLiteral("\r\n");
  return QString(text[at]);
}

}  // namespace

const QString EditorText::tooLarge = QStringLiteral("That paste would make the config larger than 128 KiB");

bool EditorText::takes(int replacedFrom, int replacedLength, QStringView incoming) const {
  const QStringView text(text_);
  const int from = std::clamp(replacedFrom, 0, int(text.size()));
  const int to = std::clamp(from + replacedLength, from, int(text.size()));
  return PasteReader::fits(text.first(from), incoming, text.sliced(to), largest);
}

std::vector<QString> EditorText::terminators(QStringView text) {
  std::vector<QString> out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!breaksBlock(text[i])) continue;
    out.push_back(terminatorAt(text, i));
    i += out.back().size() - 1;
  }
  return out;
}

void EditorText::load(const QString& text, const QString& documentRaw) {
  raw_ = documentRaw;
  terms_.clear();
  qsizetype t = 0;
  for (qsizetype r = 0; r < documentRaw.size(); ++r) {
    if (documentRaw[r] != QChar(blockBreak)) {
      if (t < text.size()) ++t;
      continue;
    }
    if (t < text.size() && breaksBlock(text[t])) {
      terms_.push_back(terminatorAt(text, t));
      t += terms_.back().size();
    } else {
      // The document broke a block where the text has no terminator; a
      // line feed keeps the block count right.
      terms_.push_back(QStringLiteral("\n"));
    }
  }
  rebuild();
  ++revision_;
}

bool EditorText::change(const QString& documentRaw, int at, const std::vector<QString>& incoming) {
  if (documentRaw == raw_) return false;
  const int oldSize = int(raw_.size()), newSize = int(documentRaw.size());
  // The changed stretch: the common head (never past where the document
  // says the change began, so equal neighbours do not shift it) and the
  // common tail.
  int head = 0;
  const int headLimit = std::clamp(at, 0, std::min(oldSize, newSize));
  while (head < headLimit && raw_[head] == documentRaw[head]) ++head;
  int tail = 0;
  while (tail < std::min(oldSize, newSize) - head && raw_[oldSize - 1 - tail] == documentRaw[newSize - 1 - tail])
    ++tail;

  const auto firstRemoved = std::lower_bound(breaks_.begin(), breaks_.end(), head);
  const auto pastRemoved = std::lower_bound(firstRemoved, breaks_.end(), oldSize - tail);
  const auto index = firstRemoved - breaks_.begin();
  const auto added = std::count(documentRaw.begin() + head, documentRaw.end() - tail, QChar(blockBreak));

  std::vector<QString> inserted;
  if (qsizetype(incoming.size()) == added) {
    inserted = incoming;
  } else {
    // A change that moved text within one stretch (a drag, say) took out
    // and put back breaks the text already had: they keep their own
    // terminators in order, and any further break is a line feed.
    inserted.assign(firstRemoved - breaks_.begin() + terms_.begin(), pastRemoved - breaks_.begin() + terms_.begin());
    inserted.resize(std::size_t(added), QStringLiteral("\n"));
  }
  terms_.erase(terms_.begin() + index, terms_.begin() + (pastRemoved - breaks_.begin()));
  terms_.insert(terms_.begin() + index, inserted.begin(), inserted.end());

  raw_ = documentRaw;
  const QString before = text_;
  rebuild();
  if (text_ == before) return false;
  ++revision_;
  return true;
}

void EditorText::rebuild() {
  text_.clear();
  text_.reserve(raw_.size() + qsizetype(terms_.size()));
  breaks_.clear();
  extraBefore_.clear();
  int extra = 0;
  std::size_t k = 0;
  const QStringView raw(raw_);
  qsizetype from = 0;
  // The stretches between block breaks go over whole.
  for (qsizetype r = raw.indexOf(QChar(blockBreak)); r >= 0; r = raw.indexOf(QChar(blockBreak), r + 1)) {
    text_ += raw.sliced(from, r - from);
    const QString term = k < terms_.size() ? terms_[k] : QStringLiteral("\n");
    ++k;
    breaks_.push_back(int(r));
    extraBefore_.push_back(extra);
    text_ += term;
    extra += int(term.size()) - 1;
    from = r + 1;
  }
  text_ += raw.sliced(from);
}

int EditorText::toText(int documentPosition) const {
  const auto k = std::lower_bound(breaks_.begin(), breaks_.end(), documentPosition) - breaks_.begin();
  // Breaks strictly before the position add their extra units; the extra
  // of break k counts once the position is past it.
  if (k == 0) return documentPosition;
  const std::size_t last = std::size_t(k - 1);
  return documentPosition + extraBefore_[last] + (int(terms_[last].size()) - 1);
}

int EditorText::toDocument(int textPosition) const {
  // Break k sits in the text at breaks_[k] + extraBefore_[k].
  int low = 0, high = int(breaks_.size());
  while (low < high) {
    const int mid = (low + high) / 2;
    if (breaks_[std::size_t(mid)] + extraBefore_[std::size_t(mid)] < textPosition) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // `low` breaks start before the position.
  if (low == 0) return textPosition;
  const std::size_t k = std::size_t(low - 1);
  const int start = breaks_[k] + extraBefore_[k];
  const int length = int(terms_[k].size());
  if (textPosition < start + length) return breaks_[k];
  return textPosition - extraBefore_[k] - (length - 1);
}
