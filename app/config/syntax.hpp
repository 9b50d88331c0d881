#pragma once
// The pure text logic under the config editor: coloured spans of a WireGuard
// config, the line an address clash belongs to, the line diff behind the
// change rail, and the compact text form of the four hook commands.
//
// Every position and length counts UTF-16 code units of the whole text, so
// the editor applies them to its own text directly. Nothing here keeps state
// between calls, and no function fails.

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Syntax {

// A stretch of text: `location` and `length` in UTF-16 units.
struct Range {
  int location = 0;
  int length = 0;
  int end() const { return location + length; }
  bool operator==(const Range&) const = default;
};

// What a span of text is. Build one with the named makers below; two inks
// are equal when their kinds and payloads are.
struct Ink {
  enum class Kind { section, dead, clash, comment, key, value, reference, sudo, placeholder };

  Kind kind = Kind::comment;
  // The slot of a section header.
  int slot = 0;
  // The canonical name of an unsupported key, or the note of a clash.
  QString text;

  static Ink section(int slot) { return {Kind::section, slot, {}}; }
  static Ink dead(QString key) { return {Kind::dead, 0, std::move(key)}; }
  static Ink clash(QString note) { return {Kind::clash, 0, std::move(note)}; }
  static Ink comment() { return {Kind::comment, 0, {}}; }
  static Ink key() { return {Kind::key, 0, {}}; }
  static Ink value() { return {Kind::value, 0, {}}; }
  static Ink reference() { return {Kind::reference, 0, {}}; }
  static Ink sudo() { return {Kind::sudo, 0, {}}; }
  static Ink placeholder() { return {Kind::placeholder, 0, {}}; }

  // The editor opens a gap above a marked span's line for its note.
  bool marked() const;
  // The editor strikes such spans through.
  bool struck() const;
  // The note drawn above a marked line, or none.
  std::optional<QString> note() const;

  bool operator==(const Ink&) const = default;
};

struct Span {
  Range range;
  Ink ink;
  bool operator==(const Span&) const = default;
};

// One line: `range` runs through its terminator, `body` is the range less
// the carriage returns and line feeds at its end.
struct Line {
  Range range;
  Range body;
  bool operator==(const Line&) const = default;
};

// An address clash as the daemon reports it: the address or range as its
// collision report writes it, and the words to show above the line.
struct Clash {
  QString range;
  QString note;
  bool operator==(const Clash&) const = default;
};

// The four hook commands, indexed like `hookKeys`.
struct Hooks {
  std::array<QString, 4> values;
  std::array<bool, 4> armed{};
  bool operator==(const Hooks&) const = default;
};

inline const std::array<QString, 2> ignoredKeys{QStringLiteral("SaveConfig"), QStringLiteral("Table")};
inline const std::array<QString, 4> hookKeys{QStringLiteral("PreUp"), QStringLiteral("PostUp"),
                                             QStringLiteral("PreDown"), QStringLiteral("PostDown")};
inline const QString replaceNote = QStringLiteral("# Replace with the real host or address");
inline const QString referenceNote = QStringLiteral("# The public key is just for reference here");
inline const QString sudoNote = QStringLiteral("# sudo cannot ask for a password here; it needs a NOPASSWD rule");
// Room kept above a marked line, and the size of its note, in points.
inline constexpr double noteHeight = 15;
inline constexpr double noteSize = 11;
// Above this many lines on either side the diff reports nothing.
inline constexpr int lineCap = 2000;

// The entry of `ignoredKeys` equal to `key` ignoring case, in the list's own
// form; none when no entry matches.
std::optional<QString> ignoredKey(QStringView key);
// The same over `hookKeys`.
std::optional<QString> hookKey(QStringView key);

// The text's lines in order. A line ends after LF, CR, CR LF, NEL, U+2028
// or U+2029; an empty text has none.
std::vector<Line> lines(QStringView text);

// The coloured spans of a config text, in the order the editor applies
// them (a later colour wins where spans overlap).
std::vector<Span> spans(QStringView text);

// What the spans of a line take from the lines before it: whether they
// stand in the interface section, and the other sections' names met so
// far, in order (each gets its own slot). The names are shared, so a
// context kept for every line costs little.
struct Context {
  bool inInterface = false;
  std::shared_ptr<const std::vector<QString>> otherSections;
  bool operator==(const Context& other) const;
};

// Appends the spans of the line whose body is `body` of `text`, as `spans`
// gives them, and moves `context` past that line. `spans` is this, line by
// line, from an empty context.
void lineSpans(QStringView text, Range body, Context& context, std::vector<Span>& out);

// The trimmed range of the first key = value line whose value part holds
// `range` (itself trimmed first); none for a blank range or no such line.
std::optional<Range> clashLine(QStringView text, QStringView range);

// `spans` followed by one clash span per clash whose line is found, in the
// order of `clashes`.
std::vector<Span> marked(QStringView text, const std::vector<Clash>& clashes);

// Line numbers (from 0, ascending) of `now` that are new or changed against
// `was`, by a longest-common-subsequence diff of lines. Lines split at every
// character of U+000A to U+000D, NEL, U+2028 and U+2029, except that CR LF
// is one break. Empty when either side has more than `lineCap` pieces.
std::vector<int> changedLines(QStringView now, QStringView was);

// A hook key as a label: "PreUp" gives "pre-up".
QString hookLabel(QStringView key);

// One command line of hook text: its key's index in `hookKeys`, the
// trimmed command, and whether it is armed (not commented out).
struct HookLine {
  int index = 0;
  QString command;
  bool armed = false;
  bool operator==(const HookLine&) const = default;
};

// The command lines of hook text, in order; lines that carry no command
// for a hook key are dropped.
std::vector<HookLine> hookLines(QStringView text);

// Reads hook text into the four commands and their armed flags; lines that
// carry no command for a hook key are dropped. A key is armed once one of
// its lines is.
Hooks hookValues(QStringView text);

// Writes hook text: one line per command line, "# " before a disarmed one;
// the empty text when there are no commands.
QString hookRecord(const std::array<QString, 4>& values, const std::array<bool, 4>& armed);

// The whitespace set of config text: tab and every space separator (Zs).
bool isWhitespace(QChar unit);
// The newline set: U+000A to U+000D, NEL, U+2028 and U+2029.
bool isNewline(QChar unit);
// `range` narrowed past whitespace units at both ends; a surrogate unit is
// never dropped.
Range trimmed(QStringView text, Range range);

}  // namespace Syntax
