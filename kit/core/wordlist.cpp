/*
 * Builds lookup tables once from the embedded English word text and answers word queries on folded
 * input. Folding trims white space, lower-cases fully and cuts at longest characters. The folded
 * text is then looked up in places (has, place), prefixes (couldGrow), or places and unfinished
 * (finished). Mnemonic::check maps twelve words to their places and checks the 4-bit SHA-256
 * checksum over 128 entropy bits. placesOf goes the other way, from entropy to places. tables()
 * builds everything on first use.
 */
#include "core/wordlist.hpp"

#include <unordered_map>
#include <unordered_set>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "core/secret.hpp"
#include "unicode/unicode.hpp"

namespace {

// All views point into WordlistData::english. prefixes holds every nonempty prefix of every word,
// the word itself included. unfinished holds the words that are a strict prefix of another word.
struct Tables {
  std::vector<std::string_view> ordered;
  std::unordered_map<std::string_view, std::uint16_t> places;
  std::unordered_set<std::string_view> prefixes;
  std::unordered_set<std::string_view> unfinished;
};

Tables build() {
  Tables tables;
  tables.ordered.reserve(Wordlist::count);
  std::string_view rest = WordlistData::english;
  while (!rest.empty()) {
    // Runs of spaces and line breaks are skipped, so a trailing line break yields no empty word.
    const std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    tables.ordered.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  for (std::size_t place = 0; place < tables.ordered.size(); ++place) {
    // emplace keeps the first place if a word repeats.
    tables.places.emplace(tables.ordered[place], static_cast<std::uint16_t>(place));
  }
  // Prefixes are views into the list itself, which lives for the program.
  for (std::string_view word : tables.ordered) {
    for (std::size_t length = 1; length <= word.size(); ++length) {
      tables.prefixes.insert(word.substr(0, length));
    }
    // The strict < keeps a word from counting as its own prefix. While "action" is scanned, "act"
    // is added at length 3.
    for (std::size_t length = 1; length < word.size(); ++length) {
      const std::string_view prefix = word.substr(0, length);
      if (tables.places.contains(prefix)) tables.unfinished.insert(prefix);
    }
  }
  return tables;
}

const Tables& tables() {
  // A function-local static is built once, on first call, and its initialization is thread-safe in
  // C++11 and later.
  static const Tables built = build();
  return built;
}

// Trims White_Space at both ends; bytes that are not UTF-8 are kept as they
// are, trimmed only of ASCII white space.
std::string trimmed(std::string_view text) {
  // decode fails on invalid UTF-8, and the text then falls back to an ASCII-only trim.
  std::optional<std::u32string> scalars = unicode::decode(text);
  if (!scalars) {
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\n\v\f\r");
    // last cannot be before first, since a non-space byte exists.
    return std::string(text.substr(first, last - first + 1));
  }
  std::u32string_view view = *scalars;
  while (!view.empty() && unicode::is_white_space(view.front())) view.remove_prefix(1);
  while (!view.empty() && unicode::is_white_space(view.back())) view.remove_suffix(1);
  return unicode::encode(view);
}

}  // namespace

const std::vector<std::string_view>& Wordlist::ordered() { return tables().ordered; }

std::string Wordlist::fold(std::string_view text) {
  std::string folded = unicode::lower_full(trimmed(text));
  const std::vector<std::size_t> starts = unicode::grapheme_starts(folded);
  // starts ends with folded.size(), so more than longest + 1 entries means
  // more than `longest` characters.
  if (starts.size() > longest + 1) folded.resize(starts[longest]);
  return folded;
}

std::optional<std::size_t> Wordlist::exactPlace(std::string_view word) {
  const auto& places = tables().places;
  const auto found = places.find(word);
  if (found == places.end()) return std::nullopt;
  return found->second;
}

std::optional<std::size_t> Wordlist::place(std::string_view word) { return exactPlace(fold(word)); }

bool Wordlist::has(std::string_view text) { return place(text).has_value(); }

bool Wordlist::couldGrow(std::string_view text) {
  const std::string folded = fold(text);
  // Empty text counts as able to grow, so an empty box is not refused.
  return folded.empty() || tables().prefixes.contains(folded);
}

bool Wordlist::finished(std::string_view text) {
  const std::string folded = fold(text);
  return tables().places.contains(folded) && !tables().unfinished.contains(folded);
}

bool Mnemonic::checksumHolds(std::span<const std::uint16_t, words> places) {
  // 132 bits: 128 of entropy, then 4 of checksum.
  SecretBytes<17> packed;
  std::size_t bit = 0;
  for (std::uint16_t place : places) {
    // Each place adds 11 bits, high bit first, and bit 0 is the 0x80 bit of byte 0. 12 × 11 = 132
    // bits, the last four landing in the top of byte 16.
    for (int shift = 10; shift >= 0; --shift, ++bit) {
      if ((place >> shift) & 1) packed.bytes[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    }
  }
  SecretBytes<SHA256_DIGEST_LENGTH> digest;
  SHA256(packed.data(), 16, digest.data());
  // The checksum is the top four bits of the SHA-256 of the 16 entropy bytes. It is compared with
  // the top four bits of byte 16.
  return (digest.bytes[0] >> 4) == (packed.bytes[16] >> 4);
}

std::array<std::uint16_t, Mnemonic::words> Mnemonic::placesOf(std::span<const std::uint8_t, 16> entropy) {
  SecretBytes<17> packed;
  std::copy(entropy.begin(), entropy.end(), packed.bytes.begin());
  SecretBytes<SHA256_DIGEST_LENGTH> digest;
  SHA256(packed.data(), 16, digest.data());
  // Only the digest's top four bits are kept, and the loop below reads bits 128 to 131 from them.
  packed.bytes[16] = digest.bytes[0] & 0xF0;
  std::array<std::uint16_t, words> places{};
  for (std::size_t bit = 0; bit < 132; ++bit) {
    const int value = (packed.bytes[bit / 8] >> (7 - bit % 8)) & 1;
    // bit / 11 groups bits by place, so bits 0 to 10 form places[0], high bit first.
    places[bit / 11] = static_cast<std::uint16_t>((places[bit / 11] << 1) | value);
  }
  return places;
}

std::expected<void, Mnemonic::Failure> Mnemonic::check(std::span<const std::string> given) {
  // Length is checked first, so a wrong count never reports a word.
  if (given.size() != words) return std::unexpected(Failure::wrongLength(given.size()));
  std::array<std::uint16_t, words> places{};
  for (std::size_t at = 0; at < words; ++at) {
    const std::optional<std::size_t> place = Wordlist::place(given[at]);
    if (!place) return std::unexpected(Failure::notOnTheList(at));
    places[at] = static_cast<std::uint16_t>(*place);
  }
  const bool holds = checksumHolds(places);
  // The places encode the entropy, so they are wiped before returning, whatever the result.
  OPENSSL_cleanse(places.data(), sizeof places);
  if (!holds) return std::unexpected(Failure::checksum());
  return {};
}
