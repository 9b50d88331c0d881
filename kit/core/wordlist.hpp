#pragma once
// The BIP-39 English word list and the checks the passphrase screens run
// on words and phrases. Tables are built once, on first use (safe under
// concurrent first use), and never change.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct WordlistData {
  // The 2048 words in the standard's order, sixteen to a line.
  static const std::string_view english;
};

struct Wordlist {
  static constexpr std::size_t count = 2048;
  // Length of the longest list word.
  static constexpr std::size_t longest = 8;

  // The words in list order; a word's index is its 11-bit value.
  static const std::vector<std::string_view>& ordered();

  // Trims white space at both ends, lower-cases by the full mapping (a
  // capital dotted I becomes "i" with a combining dot, never a plain "i"),
  // keeps at most the first `longest` characters (grapheme clusters).
  static std::string fold(std::string_view text);
  // The list position of the folded word, or nullopt.
  static std::optional<std::size_t> place(std::string_view word);
  // The list position of `word` exactly as written, or nullopt.
  static std::optional<std::size_t> exactPlace(std::string_view word);
  // True when the folded text is a list word.
  static bool has(std::string_view text);
  // True when the folded text is empty or begins some list word.
  static bool couldGrow(std::string_view text);
  // True when the folded text is a list word that no other list word
  // begins with, so typing on can never make another word.
  static bool finished(std::string_view text);
};

struct Mnemonic {
  // Words in a recovery phrase.
  static constexpr std::size_t words = 12;

  class Failure {
   public:
    enum class Kind { wrongLength, notOnTheList, checksum };
    // The phrase holds `count` words instead of twelve.
    static Failure wrongLength(std::size_t count) { return {Kind::wrongLength, count}; }
    // The word at 0-based position `at` is not on the list.
    static Failure notOnTheList(std::size_t at) { return {Kind::notOnTheList, at}; }
    static Failure checksum() { return {Kind::checksum, 0}; }

    Kind kind() const { return kind_; }
    // The word count of wrongLength, the position of notOnTheList.
    std::size_t value() const { return value_; }
    friend bool operator==(const Failure&, const Failure&) = default;

   private:
    Failure(Kind kind, std::size_t value) : kind_(kind), value_(value) {}
    Kind kind_;
    std::size_t value_;
  };

  // Checks the count, then each folded word in turn, then the BIP-39
  // checksum; the first check that fails decides the failure.
  static std::expected<void, Failure> check(std::span<const std::string> words);

  // True when the twelve 11-bit values carry a matching BIP-39 checksum
  // (the top 4 bits of SHA-256 of the 128 entropy bits). Values must be
  // below 2048.
  static bool checksumHolds(std::span<const std::uint16_t, words> places);

  // The twelve 11-bit values of 16 bytes of entropy, checksum included.
  static std::array<std::uint16_t, words> placesOf(std::span<const std::uint8_t, 16> entropy);
};
