/*
 * Parses one JSON text strictly into a Value tree, recording for each value, and for each object
 * key, the offset of its last byte. The Parser moves one cursor, at_, through the text: each parse
 * step starts on its token's first byte and leaves at_ just past it, storing the first fault in
 * error_ and returning false up the recursion. Numbers keep their raw text, so toUnsigned later
 * decides exactly whether it fits. The free helpers turn offsets into line and column text, write
 * escaped strings, and print doubles in their shortest round-trip form with to_chars.
 */
#include "json.hpp"

#include <charconv>
#include <cmath>

#include "unicode/unicode.hpp"

namespace Proto::json {

// A number counts as an integer only when its text has no fraction or exponent. "1.0" and "1e2"
// are not integers, while "-0" is.
bool Value::isInteger() const { return kind == Kind::number && text.find_first_of(".eE") == std::string::npos; }

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Only whitespace may follow the value. For "{} x", the parse fails with "trailing characters"
  // at the offset of the x.
  std::expected<Value, ParseError> run() {
    skipSpace();
    Value value;
    if (!parseValue(value, 0)) return std::unexpected(error_);
    skipSpace();
    if (at_ < text_.size()) return fail("trailing characters", at_);
    return value;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  ParseError error_;

  // Stores the fault in error_ just as failed does, but returns it in the form `run` must return.
  // `failed` returns false so the fault can travel back up through the bool-returning steps.
  std::unexpected<ParseError> fail(std::string message, std::size_t offset) {
    error_ = ParseError{std::move(message), offset};
    return std::unexpected(error_);
  }
  bool failed(std::string message, std::size_t offset) {
    error_ = ParseError{std::move(message), offset};
    return false;
  }
  // Offset of the last byte read, for faults found at the end of the text.
  std::size_t last() const { return at_ == 0 ? 0 : at_ - 1; }

  // Only the four JSON whitespace bytes are skipped; any other byte, including form feed, stops
  // the skip.
  void skipSpace() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
    }
  }

  // Depth grows only on entering an object or array, so scalars never count toward maxDepth.
  bool parseValue(Value& value, int depth) {
    if (at_ >= text_.size()) return failed("EOF while parsing a value", last());
    char c = text_[at_];
    switch (c) {
      case '{': return parseObject(value, depth + 1);
      case '[': return parseArray(value, depth + 1);
      case '"':
        value.kind = Kind::string;
        if (!parseString(value.text)) return false;
        // For strings, end is the offset of the closing quote.
        value.end = at_ - 1;
        return true;
      case 't': return parseWord("true", value, Kind::boolean, true);
      case 'f': return parseWord("false", value, Kind::boolean, false);
      case 'n': return parseWord("null", value, Kind::null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parseNumber(value);
        return failed("expected value", at_);
    }
  }

  // Matches the literal byte by byte. For example, "tru" at end of text gives an EOF fault, and
  // "trux" gives "expected ident" at the x. For null, `boolean` is set to false.
  bool parseWord(std::string_view word, Value& value, Kind kind, bool flag) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (at_ >= text_.size()) return failed("EOF while parsing a value", last());
      if (text_[at_] != word[i]) return failed("expected ident", at_);
      ++at_;
    }
    value.kind = kind;
    value.boolean = flag;
    value.end = at_ - 1;
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Follows JSON's grammar: an optional minus, then either a single 0 or a run of digits. "01"
  // therefore stops after the 0, and the 1 is left for the caller, which rejects it. A "+" never
  // reaches here because parseValue only sends '-' and digits. "1." fails because a digit must
  // follow the dot.
  bool parseNumber(Value& value) {
    std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    if (at_ >= text_.size()) return failed("EOF while parsing a value", last());
    if (text_[at_] == '0') {
      ++at_;
    } else if (digit(text_[at_])) {
      while (at_ < text_.size() && digit(text_[at_])) ++at_;
    } else {
      return failed("invalid number", at_);
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (at_ >= text_.size()) return failed("EOF while parsing a value", last());
      if (!digit(text_[at_])) return failed("invalid number", at_);
      while (at_ < text_.size() && digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      // The exponent's sign is optional, but at least one digit must follow it.
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ >= text_.size()) return failed("EOF while parsing a value", last());
      if (!digit(text_[at_])) return failed("invalid number", at_);
      while (at_ < text_.size() && digit(text_[at_])) ++at_;
    }
    value.kind = Kind::number;
    // The raw text is kept, so values beyond a double's precision lose nothing.
    value.text = std::string(text_.substr(start, at_ - start));
    value.end = at_ - 1;
    return true;
  }

  // Reads exactly four hex digits, most significant first, in either case. For example, "00e9"
  // yields 0xE9.
  bool hex4(unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_ >= text_.size()) return failed("EOF while parsing a string", last());
      char c = text_[at_];
      unsigned d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return failed("invalid escape", at_);
      out = out * 16 + d;
      ++at_;
    }
    return true;
  }

  // Reads a string starting at its opening quote; leaves at_ after the
  // closing quote.
  bool parseString(std::string& out) {
    // Steps past the opening quote. Runs of unescaped bytes are appended whole by flush, which
    // checks each run as UTF-8. After each escape, runStart moves past it, so decoded escapes are
    // never re-checked.
    ++at_;
    std::size_t runStart = at_;
    auto flush = [&](std::size_t until) {
      std::string_view run = text_.substr(runStart, until - runStart);
      if (!unicode::valid(run)) return false;
      out.append(run);
      return true;
    };
    while (true) {
      if (at_ >= text_.size()) return failed("EOF while parsing a string", last());
      unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        if (!flush(at_)) return failed("invalid UTF-8 in string", at_);
        ++at_;
        return true;
      }
      // Raw bytes below 0x20 are refused. DEL and bytes of 0x80 and above pass, as part of a run
      // that flush checks.
      if (c < 0x20) return failed("control character (\\u0000-\\u001F) found while parsing a string", at_);
      if (c != '\\') {
        ++at_;
        continue;
      }
      if (!flush(at_)) return failed("invalid UTF-8 in string", at_);
      ++at_;
      if (at_ >= text_.size()) return failed("EOF while parsing a string", last());
      char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned unit;
          if (!hex4(unit)) return false;
          char32_t scalar = unit;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return failed("lone trailing surrogate in hex escape", at_ - 1);
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at_ + 1 >= text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u')
              return failed("lone leading surrogate in hex escape", at_ - 1);
            at_ += 2;
            unsigned low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return failed("lone leading surrogate in hex escape", at_ - 1);
            scalar = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          unicode::append(out, scalar);
          break;
        }
        default: return failed("invalid escape", at_ - 1);
      }
      runStart = at_;
    }
  }

  bool parseArray(Value& value, int depth) {
    // The depth passed in was already raised by parseValue. The check happens before the '[' is
    // consumed, so the fault points at it.
    if (depth > maxDepth) return failed("recursion limit exceeded", at_);
    value.kind = Kind::array;
    ++at_;
    skipSpace();
    if (at_ < text_.size() && text_[at_] == ']') {
      value.end = at_++;
      return true;
    }
    while (true) {
      skipSpace();
      // The element's slot is appended before it is parsed. On failure the whole tree is thrown
      // away, because run returns only error_.
      value.items.emplace_back();
      if (!parseValue(value.items.back(), depth)) return false;
      skipSpace();
      if (at_ >= text_.size()) return failed("EOF while parsing a list", last());
      char c = text_[at_];
      if (c == ']') {
        value.end = at_++;
        return true;
      }
      if (c != ',') return failed("expected `,` or `]`", at_);
      ++at_;
      skipSpace();
      // "[1,]" is refused, with the fault at the ']'.
      if (at_ < text_.size() && text_[at_] == ']') return failed("trailing comma", at_);
    }
  }

  bool parseObject(Value& value, int depth) {
    if (depth > maxDepth) return failed("recursion limit exceeded", at_);
    value.kind = Kind::object;
    ++at_;
    skipSpace();
    if (at_ < text_.size() && text_[at_] == '}') {
      value.end = at_++;
      return true;
    }
    while (true) {
      skipSpace();
      if (at_ >= text_.size()) return failed("EOF while parsing an object", last());
      if (text_[at_] != '"') return failed("key must be a string", at_);
      // Keys are stored in order, duplicates included. Callers such as decodeApp and decodeTool do
      // their own duplicate checks.
      Member member;
      if (!parseString(member.key)) return false;
      // keyEnd is the offset of the key's closing quote; decodeTool places its "duplicate field"
      // fault there.
      member.keyEnd = at_ - 1;
      skipSpace();
      if (at_ >= text_.size()) return failed("EOF while parsing an object", last());
      if (text_[at_] != ':') return failed("expected `:`", at_);
      ++at_;
      skipSpace();
      if (!parseValue(member.value, depth)) return false;
      value.members.push_back(std::move(member));
      skipSpace();
      if (at_ >= text_.size()) return failed("EOF while parsing an object", last());
      char c = text_[at_];
      if (c == '}') {
        value.end = at_++;
        return true;
      }
      if (c != ',') return failed("expected `,` or `}`", at_);
      ++at_;
      skipSpace();
      if (at_ < text_.size() && text_[at_] == '}') return failed("trailing comma", at_);
    }
  }
};

}  // namespace

std::expected<Value, ParseError> parse(std::string_view text) { return Parser(text).run(); }

std::string position(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < text.size() && i <= offset; ++i) {
    if (text[i] == '\n' && i < offset) {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void appendString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Works on the decimal text, not on a double, so large or exponent forms convert exactly. For
// example, "2.50e1" gives digits "250" with exponent 1 - 2 = -1; trailing zeros are stripped to
// "25" with exponent 0, giving 25. "1.5" gives 15 with exponent -1, which is notWhole.
Unsigned toUnsigned(std::string_view raw, bool allowFraction, std::uint64_t& out) {
  bool negative = !raw.empty() && raw.front() == '-';
  if (negative) raw.remove_prefix(1);
  std::size_t exponentAt = raw.find_first_of("eE");
  std::string_view mantissa = raw.substr(0, exponentAt);
  std::size_t dot = mantissa.find('.');
  std::string digits(mantissa.substr(0, dot));
  std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
  bool plain = exponentAt == std::string_view::npos && dot == std::string_view::npos;
  // Any fraction or exponent is refused when allowFraction is false, even if the value is whole,
  // as in "1e2".
  if (!plain && !allowFraction) return Unsigned::notWhole;

  // value = digits * 10^exponent, with the fraction's digits moved into `digits`.
  long long exponent = 0;
  if (exponentAt != std::string_view::npos) {
    std::string_view e = raw.substr(exponentAt + 1);
    bool minus = !e.empty() && e.front() == '-';
    if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
    long long magnitude = 0;
    for (char c : e) {
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > 100000) break;  // far beyond any u64; keeps the sum bounded
    }
    exponent = minus ? -magnitude : magnitude;
  }
  digits.append(fraction);
  exponent -= static_cast<long long>(fraction.size());
  std::size_t firstNonZero = digits.find_first_not_of('0');
  // Zero is checked before the sign, so "-0.0" converts to 0 rather than being refused as
  // negative.
  if (firstNonZero == std::string::npos) {  // zero, whatever its sign or form
    out = 0;
    return Unsigned::ok;
  }
  digits.erase(0, firstNonZero);
  // A nonzero digit is known to remain, so digits is never empty here.
  while (exponent < 0 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (negative) return Unsigned::negative;
  if (exponent < 0) return Unsigned::notWhole;
  // 20 is the digit count of the largest u64 value. Twenty-digit values above 18446744073709551615
  // pass this check but are caught by from_chars below.
  if (static_cast<long long>(digits.size()) + exponent > 20) return Unsigned::tooLarge;
  digits.append(static_cast<std::size_t>(exponent), '0');
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || end != digits.data() + digits.size()) return Unsigned::tooLarge;
  return Unsigned::ok;
}

// to_chars without a precision gives the shortest text that reads back as the same double. Its
// failure yields "0".
std::string formatDouble(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace Proto::json
