/*
 * Splits config text into lines and classifies each one as a comment, a section header or a key =
 * value line. A Context is carried from line to line, so section slots and the interface flag
 * follow the file's order. Clashes are found by searching the value parts of lines. changedLines
 * numbers the distinct pieces of two texts and walks a table of longest-common-subsequence
 * lengths. Hook text is read into per-key command lists and written back as one command per line.
 */
#include "config/syntax.hpp"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Syntax {

namespace {

constexpr char16_t lineFeed = 0x0A;
constexpr char16_t carriageReturn = 0x0D;
constexpr char16_t nextLine = 0x85;
constexpr char16_t lineSeparator = 0x2028;
constexpr char16_t paragraphSeparator = 0x2029;

QStringView slice(QStringView text, Range range) { return text.mid(range.location, range.length); }

QStringView trimmedView(QStringView text) {
  const Range kept = trimmed(text, {0, int(text.size())});
  return slice(text, kept);
}

std::optional<QString> firstMatch(QStringView key, const auto& list) {
  for (const QString& entry : list) {
    if (key.compare(entry, Qt::CaseInsensitive) == 0) return entry;
  }
  return std::nullopt;
}

// Slot 0 is the interface and 1 the peer; any other name takes 2 plus its
// place among the names met so far, so equal names share a colour.
int sectionSlot(QStringView header, Context& context) {
  // Only brackets and plain spaces are cut, so "[ Peer ]" gives peer, but a tab inside the
  // brackets stays part of the name.
  auto stripped = [](QChar c) { return c == u'[' || c == u']' || c == u' '; };
  qsizetype from = 0, to = header.size();
  while (from < to && stripped(header[from])) ++from;
  while (to > from && stripped(header[to - 1])) --to;
  // The name is lower-cased, so section names match ignoring case.
  const QString name = header.mid(from, to - from).toString().toLower();
  if (name == u"interface") return 0;
  if (name == u"peer") return 1;
  if (context.otherSections) {
    const std::vector<QString>& others = *context.otherSections;
    const auto found = std::find(others.begin(), others.end(), name);
    // Example: after [Foo] and [Bar], a later [foo] finds index 0 and returns slot 2.
    if (found != others.end()) return 2 + int(found - others.begin());
  }
  // A new name: the lines before keep the list they share.
  auto grown = context.otherSections ? std::make_shared<std::vector<QString>>(*context.otherSections)
                                     : std::make_shared<std::vector<QString>>();
  grown->push_back(name);
  context.otherSections = std::move(grown);
  // The new name is last in the list, so the first new name gets slot 2 and the next gets 3.
  return 2 + int(context.otherSections->size()) - 1;
}

// Pieces between breaks: every newline-set unit is one break, and CR LF is
// one when `joinCrLf` is set. A text ending in a break has a last, empty
// piece; an empty text is one empty piece.
std::vector<QStringView> pieces(QStringView text, bool joinCrLf) {
  std::vector<QStringView> out;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!isNewline(text[i])) continue;
    out.push_back(text.mid(start, i - start));
    // Skipping the LF here makes CR LF a single break; without joinCrLf, the LF ends a second,
    // empty piece.
    if (joinCrLf && text[i] == carriageReturn && i + 1 < text.size() && text[i + 1] == lineFeed) ++i;
    start = i + 1;
  }
  out.push_back(text.mid(start));
  return out;
}

std::optional<int> hookIndex(QStringView key) {
  for (std::size_t i = 0; i < hookKeys.size(); ++i) {
    if (key.compare(hookKeys[i], Qt::CaseInsensitive) == 0) return int(i);
  }
  return std::nullopt;
}

}  // namespace

bool Ink::marked() const {
  switch (kind) {
    case Kind::dead:
    case Kind::clash:
    case Kind::reference:
    case Kind::sudo:
    case Kind::placeholder: return true;
    default: return false;
  }
}

bool Ink::struck() const { return kind == Kind::dead || kind == Kind::reference; }

std::optional<QString> Ink::note() const {
  switch (kind) {
    // The note is built from the key's canonical name; for example, a Table key gives "# Table Not
    // Supported".
    case Kind::dead: return QStringLiteral("# ") + text + QStringLiteral(" Not Supported");
    case Kind::clash: return text;
    case Kind::reference: return referenceNote;
    case Kind::sudo: return sudoNote;
    case Kind::placeholder: return replaceNote;
    default: return std::nullopt;
  }
}

// Tab is listed on its own because its category is a control character, not Zs.
bool isWhitespace(QChar unit) { return unit == u'\t' || unit.category() == QChar::Separator_Space; }

bool isNewline(QChar unit) {
  const char16_t c = unit.unicode();
  return (c >= lineFeed && c <= carriageReturn) || c == nextLine || c == lineSeparator || c == paragraphSeparator;
}

Range trimmed(QStringView text, Range range) {
  // A lone surrogate has no category of its own, so it stops the trim
  // rather than splitting a pair.
  auto droppable = [&](int at) { return !text[at].isSurrogate() && isWhitespace(text[at]); };
  int from = range.location, to = range.end();
  while (from < to && droppable(from)) ++from;
  while (to > from && droppable(to - 1)) --to;
  // An all-whitespace range shrinks to length 0, located at its old end.
  return {from, to - from};
}

std::optional<QString> ignoredKey(QStringView key) { return firstMatch(key, ignoredKeys); }

std::optional<QString> hookKey(QStringView key) { return firstMatch(key, hookKeys); }

std::vector<Line> lines(QStringView text) {
  std::vector<Line> out;
  const int size = int(text.size());
  int position = 0;
  // A text that ends in a terminator gives no trailing empty line here, unlike pieces.
  while (position < size) {
    int end = position;
    while (end < size) {
      const char16_t c = text[end].unicode();
      ++end;
      if (c == carriageReturn) {
        // A CR ends the line, and it also takes a directly following LF.
        if (end < size && text[end] == QChar(lineFeed)) ++end;
        break;
      }
      // Unlike isNewline, this check does not end a line at U+000B or U+000C.
      if (c == lineFeed || c == nextLine || c == lineSeparator || c == paragraphSeparator) break;
    }
    int bodyEnd = end;
    // Only CR and LF are stripped, so a line ending in NEL, U+2028 or U+2029 keeps that unit in
    // its body.
    while (bodyEnd > position && (text[bodyEnd - 1] == QChar(lineFeed) || text[bodyEnd - 1] == QChar(carriageReturn))) {
      --bodyEnd;
    }
    out.push_back({{position, end - position}, {position, bodyEnd - position}});
    position = end;
  }
  return out;
}

bool Context::operator==(const Context& other) const {
  if (inInterface != other.inInterface) return false;
  // The same pointer, including two nulls, counts as equal without comparing any names.
  if (otherSections == other.otherSections) return true;
  const auto size = [](const auto& names) { return names ? names->size() : std::size_t(0); };
  if (size(otherSections) != size(other.otherSections)) return false;
  // A null list and an empty list count as equal, because both sizes are 0.
  return size(otherSections) == 0 || *otherSections == *other.otherSections;
}

void lineSpans(QStringView text, Range body, Context& context, std::vector<Span>& out) {
  const Range kept = trimmed(text, body);
  // Blank lines add no span and leave the context unchanged.
  if (kept.length == 0) return;
  const int start = kept.location;
  const QStringView s = slice(text, kept);
  if (s.startsWith(u'#') || s.startsWith(u';')) {
    out.push_back({kept, Ink::comment()});
    return;
  }
  if (s.startsWith(u'[')) {
    const int slot = sectionSlot(s, context);
    // Any header other than interface ends the interface section, so a later PublicKey is coloured
    // as an ordinary key.
    context.inInterface = slot == 0;
    out.push_back({kept, Ink::section(slot)});
    return;
  }
  const qsizetype equals = s.indexOf(u'=');
  // A line that is not a comment or header and has no '=' gets no span.
  if (equals < 0) return;
  const QStringView keyText = trimmedView(s.first(equals));
  if (auto name = ignoredKey(keyText)) {
    out.push_back({kept, Ink::dead(*name)});
    return;
  }
  if (context.inInterface && keyText.compare(u"PublicKey", Qt::CaseInsensitive) == 0) {
    out.push_back({kept, Ink::reference()});
    return;
  }
  // s is already trimmed at the front, so the key starts at `start`; only its trailing whitespace
  // was cut.
  out.push_back({{start, int(keyText.size())}, Ink::key()});
  const QStringView rest = s.sliced(equals + 1);
  const QStringView valueText = trimmedView(rest);
  const int afterEquals = start + int(equals) + 1;
  if (!valueText.isEmpty()) {
    // Only spaces and tabs count as the value's lead, so a value after a
    // no-break space starts one unit early.
    int lead = 0;
    while (lead < rest.size() && (rest[lead] == u' ' || rest[lead] == u'\t')) ++lead;
    out.push_back({{afterEquals + lead, int(valueText.size())}, Ink::value()});
    const qsizetype open = rest.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : rest.indexOf(u'}', open);
    // The placeholder runs from the first '{' to the next '}' after it, inclusive. In " {host}",
    // open is 1 and close is 6, giving a span of length 6.
    if (close >= 0) out.push_back({{afterEquals + int(open), int(close - open) + 1}, Ink::placeholder()});
  }
  // The sudo span covers the whole kept line, and it applies to a hook key in any section. The
  // match is case-sensitive.
  if (hookKey(keyText) && valueText.contains(u"sudo", Qt::CaseSensitive)) out.push_back({kept, Ink::sudo()});
}

std::vector<Span> spans(QStringView text) {
  std::vector<Span> out;
  Context context;
  // Each call starts from a fresh Context, so the slots restart for every text.
  for (const Line& line : lines(text)) lineSpans(text, line.body, context, out);
  return out;
}

std::optional<Range> clashLine(QStringView text, QStringView range) {
  const QStringView wanted = trimmedView(range);
  if (wanted.isEmpty()) return std::nullopt;
  for (const Line& line : lines(text)) {
    const Range kept = trimmed(text, line.body);
    if (kept.length == 0) continue;
    const QStringView s = slice(text, kept);
    // Comments and headers are skipped, and the first value part that contains the wanted text
    // wins.
    if (s.startsWith(u'#') || s.startsWith(u';') || s.startsWith(u'[')) continue;
    const qsizetype equals = s.indexOf(u'=');
    if (equals < 0) continue;
    if (s.sliced(equals + 1).contains(wanted, Qt::CaseSensitive)) return kept;
  }
  return std::nullopt;
}

std::vector<Span> marked(QStringView text, const std::vector<Clash>& clashes) {
  std::vector<Span> out = spans(text);
  for (const Clash& clash : clashes) {
    // Clash spans come after all the others, so their colour wins. A clash whose line isn't found
    // is dropped.
    if (auto line = clashLine(text, clash.range)) out.push_back({*line, Ink::clash(clash.note)});
  }
  return out;
}

std::vector<int> changedLines(QStringView now, QStringView was) {
  // CR LF is one break here so that the numbers match the editor's lines
  // for CR LF files; the cap counts these same pieces, before any is made,
  // so a text far past it costs one look at its units.
  const auto tooMany = [](QStringView text) {
    // The count starts at 1, because k breaks make k + 1 pieces.
    std::size_t count = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (!isNewline(text[i])) continue;
      if (text[i] == QChar(carriageReturn) && i + 1 < text.size() && text[i + 1] == QChar(lineFeed)) ++i;
      if (++count > std::size_t(lineCap)) return true;
    }
    return false;
  };
  if (tooMany(now) || tooMany(was)) return {};
  const std::vector<QStringView> nowPieces = pieces(now, true);
  const std::vector<QStringView> wasPieces = pieces(was, true);
  const std::size_t n = nowPieces.size(), m = wasPieces.size();

  // One integer per distinct piece, so the table compares numbers.
  QHash<QStringView, int> ids;
  ids.reserve(qsizetype(n + m));
  auto number = [&](const std::vector<QStringView>& side) {
    std::vector<int> out(side.size());
    for (std::size_t i = 0; i < side.size(); ++i) {
      auto found = ids.constFind(side[i]);
      // Ids are handed out in first-seen order across both sides, so equal pieces in now and was
      // get the same number.
      if (found == ids.constEnd()) found = ids.insert(side[i], int(ids.size()));
      out[i] = *found;
    }
    return out;
  };
  const std::vector<int> a = number(nowPieces);
  const std::vector<int> b = number(wasPieces);

  // The walk steps through equal leading lines before it reads the table,
  // so the table covers only what follows them.
  std::size_t head = 0;
  while (head < n && head < m && a[head] == b[head]) ++head;
  const std::size_t rows = n - head, columns = m - head;

  // The lengths never exceed lineCap + 1, so 16-bit cells are enough. Only
  // the last row and column start at 0; every other cell is written before
  // it is read.
  const std::size_t width = columns + 1;
  // The cell at row i and column j holds the common-subsequence length of a from head + i and b
  // from head + j.
  const std::unique_ptr<std::uint16_t[]> table(new std::uint16_t[(rows + 1) * width]);
  std::fill_n(&table[rows * width], width, std::uint16_t(0));
  for (std::size_t i = rows; i-- > 0;) {
    std::uint16_t* row = &table[i * width];
    const std::uint16_t* below = row + width;
    const int now = a[head + i];
    const int* was = &b[head];
    row[columns] = 0;
    for (std::size_t j = columns; j-- > 0;) {
      row[j] = now == was[j] ? std::uint16_t(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
    }
  }

  std::vector<int> changed;
  std::size_t i = 0, j = 0;
  while (i < rows) {
    // Once was is used up, every remaining line of now counts as changed.
    if (j == columns) {
      for (; i < rows; ++i) changed.push_back(int(head + i));
      break;
    }
    if (a[head + i] == b[head + j]) {
      ++i;
      ++j;
    } else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) {
      // On a tie the line of `now` counts as changed.
      changed.push_back(int(head + i));
      ++i;
    } else {
      // Skipping a line of was reports nothing, because only lines of now are returned.
      ++j;
    }
  }
  return changed;
}

QString hookLabel(QStringView key) {
  QString out;
  for (QChar c : key) {
    // A dash goes before every upper-case unit except the first, so "PostDown" gives "post-down".
    if (c.isUpper() && !out.isEmpty()) out += u'-';
    out += c.toLower();
  }
  return out;
}

std::vector<HookLine> hookLines(QStringView text) {
  std::vector<HookLine> out;
  for (QStringView piece : pieces(text, false)) {
    piece = trimmedView(piece);
    // Only one leading '#' is stripped, so "## PreUp = x" leaves the key "# PreUp", which matches
    // no hook.
    const bool commented = piece.startsWith(u'#');
    if (commented) piece = trimmedView(piece.sliced(1));
    const qsizetype equals = piece.indexOf(u'=');
    if (equals < 0) continue;
    // The key is matched ignoring case, and the line is then stored by its index.
    const std::optional<int> index = hookIndex(trimmedView(piece.first(equals)));
    if (!index) continue;
    const QStringView command = trimmedView(piece.sliced(equals + 1));
    // A hook key with a blank command is dropped.
    if (command.isEmpty()) continue;
    out.push_back({*index, command.toString(), !commented});
  }
  return out;
}

Hooks hookValues(QStringView text) {
  Hooks hooks;
  for (const HookLine& line : hookLines(text)) {
    QString& value = hooks.values[std::size_t(line.index)];
    // Several lines for one key are joined with LF, in text order.
    if (!value.isEmpty()) value += QChar(lineFeed);
    value += line.command;
    // Armed only ever turns on, so one armed line arms the whole key.
    if (line.armed) hooks.armed[std::size_t(line.index)] = true;
  }
  return hooks;
}

QString hookRecord(const std::array<QString, 4>& values, const std::array<bool, 4>& armed) {
  QString out;
  for (std::size_t index = 0; index < hookKeys.size(); ++index) {
    for (QStringView piece : pieces(values[index], false)) {
      piece = trimmedView(piece);
      if (piece.isEmpty()) continue;
      // The armed flag applies to every line of a key. A key that was read with one armed and one
      // disarmed line is therefore written back as two armed lines.
      if (!armed[index]) out += u"# ";
      out += hookKeys[index];
      out += u" = ";
      out += piece;
      out += QChar(lineFeed);
    }
  }
  return out;
}

}  // namespace Syntax
