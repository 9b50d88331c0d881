/*
 * Tests the word list and twelve-word phrases. The list is matched against the digest of the
 * published file and the layout of its embedded data. Folding is checked for trimming,
 * lower-casing and cutting at eight characters. The queries behind word entry are checked, along
 * with a concurrent first build and robustness on random bytes. Phrase checks cover published
 * vectors and each failure kind in its order.
 */
#include "core/wordlist.hpp"
#include "unicode/unicode.hpp"

#include <array>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/sha.h>

namespace {

// Splits on single spaces only and drops empty pieces, so "a  b" gives {"a", "b"}. Tabs and line
// breaks stay inside words.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // find gives npos after the last space, and min clamps that to the text's end, so the final
    // word is still taken.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

TEST(Wordlist, IsThePublishedEnglishList) {
  // SHA-256 of the BIP-39 English list file: one word per line, each line
  // ending in a line break.
  std::string file;
  for (std::string_view word : Wordlist::ordered()) {
    file += word;
    file += '\n';
  }
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  // The text is rebuilt from ordered(), so one digest covers the spelling, order and count of the
  // words together.
  SHA256(reinterpret_cast<const unsigned char*>(file.data()), file.size(), digest.data());
  std::string hex;
  for (unsigned char byte : digest) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  EXPECT_EQ(hex, "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
  // This is an ASSERT because front() and back() on an empty list would be undefined.
  ASSERT_EQ(Wordlist::ordered().size(), 2048u);
  EXPECT_EQ(Wordlist::ordered().front(), "abandon");
  EXPECT_EQ(Wordlist::ordered().back(), "zoo");
}

TEST(Wordlist, DataIsSixteenWordsToALine) {
  const std::string_view data = WordlistData::english;
  EXPECT_EQ(data.size(), 13115u);
  std::size_t lines = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t end = std::min(data.find('\n', at), data.size());
    // Streaming the line index names the line with the wrong word count.
    EXPECT_EQ(split(data.substr(at, end - at)).size(), 16u) << lines;
    ++lines;
    at = end + 1;
  }
  EXPECT_EQ(lines, 128u);
  std::size_t longest = 0;
  for (std::string_view word : Wordlist::ordered()) longest = std::max(longest, word.size());
  // fold cuts text at Wordlist::longest characters, so that value must equal the longest word
  // actually present (eight, per the Folds cases).
  EXPECT_EQ(longest, Wordlist::longest);
}

TEST(Wordlist, Folds) {
  struct Case {
    std::string_view text;
    std::string_view folded;
  };
  // The cases cover ASCII and Unicode white space trimmed at both ends, lower-casing, cutting at
  // eight characters, and an inner space that is kept.
  const Case cases[] = {
      {"  Abandon\n", "abandon"},
      {"\tZOO\r\n", "zoo"},
      {"abandoned", "abandone"},
      {"ABSTRACTION", "abstract"},
      {"", ""},
      {" \n ", ""},
      {"\xC2\xA0"
       "act\xE2\x80\x83",
       "act"},  // no-break space, em space
      {"ab cd", "ab cd"},
      // Eight characters, not eight bytes: e with a combining acute counts once.
      {"e\xCC\x81"
       "bcdefghij",
       "e\xCC\x81"
       "bcdefgh"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
      // A capital dotted I keeps its dot: one character of two scalars.
      {"\xC4\xB0NCH", "i\xCC\x87nch"},
      {"\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0",
       "i\xCC\x87i\xCC\x87i\xCC\x87i\xCC\x87i\xCC\x87i\xCC\x87i\xCC\x87i\xCC\x87"},
  };
  // The folded result must match byte for byte.
  for (const Case& each : cases) {
    EXPECT_EQ(Wordlist::fold(each.text), each.folded) << each.text;
  }
}

TEST(Wordlist, AnswersTheWordBoxQueries) {
  struct Case {
    std::string_view text;
    bool has;
    bool couldGrow;
    bool finished;
  };
  // finished means on the list with no longer word starting with it. "act" is a word, but "action"
  // extends it, so it is not finished. Empty text could grow but is no word. "zz" starts no word.
  const Case cases[] = {
      {"", false, true, false},
      {"aba", false, true, false},
      {"ACTION", true, true, true},
      {"act", true, true, false},  // "action" begins with it
      {" act ", true, true, false},
      {"zoo", true, true, true},
      {"zz", false, false, false},
      {"qx", false, false, false},
      {"abandon1", false, false, false},
      {"abstracts", true, true, true},  // folded to "abstract"
      {"\xC3\xA1"
       "bc",
       false, false, false},
      // "inch" typed with a capital dotted I is not "inch", as the core
      // library, which lower-cases ASCII only, would refuse it too.
      {"\xC4\xB0NCH", false, false, false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(Wordlist::has(each.text), each.has) << each.text;
    EXPECT_EQ(Wordlist::couldGrow(each.text), each.couldGrow) << each.text;
    EXPECT_EQ(Wordlist::finished(each.text), each.finished) << each.text;
  }
  // place folds before looking up, while exactPlace does not, so "Abandon" is found only through
  // place.
  EXPECT_EQ(Wordlist::place("Abandon"), 0u);
  EXPECT_EQ(Wordlist::place("zoo\n"), 2047u);
  EXPECT_EQ(Wordlist::place("zooo"), std::nullopt);
  EXPECT_EQ(Wordlist::exactPlace("Abandon"), std::nullopt);
  EXPECT_EQ(Wordlist::exactPlace("abandon"), 0u);

  std::size_t unfinished = 0;
  for (std::string_view word : Wordlist::ordered()) {
    if (!Wordlist::finished(word)) ++unfinished;
  }
  // 49 list words are each a prefix of some longer list word.
  EXPECT_EQ(unfinished, 49u);
}

// Eight threads hit the lazily built tables at once on first use.
TEST(Wordlist, TablesSurviveConcurrentFirstUse) {
  // Run under the sanitizers, a racy first build would show here.
  std::vector<std::thread> threads;
  std::array<bool, 8> found{};
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Each thread writes only its own slot of found, so no lock is needed.
    threads.emplace_back([&found, i] { found[i] = Wordlist::has("zoo") && Wordlist::couldGrow("ab"); });
  }
  for (std::thread& thread : threads) thread.join();
  for (bool each : found) EXPECT_TRUE(each);
}

TEST(Wordlist, RandomTextsNeverBreakTheQueries) {
  // A fixed seed makes the 5000 texts the same on every run.
  std::mt19937 random(23);
  for (int round = 0; round < 5000; ++round) {
    std::string text(random() % 24, '\0');
    // About two in three characters are lowercase letters and the rest are arbitrary bytes, so
    // texts mix near-words with invalid UTF-8.
    for (char& c : text) c = static_cast<char>(random() % 3 ? 'a' + random() % 26 : random());
    const std::string folded = Wordlist::fold(text);
    // Folding may trim and cut, and it must never yield more scalars than the input had bytes.
    ASSERT_LE(unicode::scalar_count(folded), text.size());
    // The queries must agree with each other: has implies couldGrow and a place, and finished
    // implies has.
    if (Wordlist::has(text)) {
      ASSERT_TRUE(Wordlist::couldGrow(text));
      ASSERT_TRUE(Wordlist::place(text));
    }
    if (Wordlist::finished(text)) {
      ASSERT_TRUE(Wordlist::has(text));
    }
  }
}

// Published BIP-39 English vectors with 128 bits of entropy.
const std::array<std::string_view, 8> publishedPhrases = {
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
    "legal winner thank year wave sausage worth useful legal winner thank yellow",
    "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
    "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
    "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
    "scheme spot photo card baby mountain device kick cradle pact join borrow",
    "cat swing flag economy stadium episode churn speed tooth ostrich insane luxury",
    "vessel ladder alter error federal sibling chat ability sun glass valve picture",
};

TEST(Mnemonic, PublishedPhrasesPass) {
  for (std::string_view phrase : publishedPhrases) {
    EXPECT_TRUE(Mnemonic::check(split(phrase))) << phrase;
  }
  // Folding applies word by word: case, surrounding white space and letters
  // past the eighth do not matter.
  std::vector<std::string> loose = split(publishedPhrases[1]);
  loose[0] = " LEGAL\n";
  loose[6] = "Worth\t";
  // check folds each word, so case and surrounding white space are ignored.
  EXPECT_TRUE(Mnemonic::check(loose));
  // "abstract" then ten "abandon" and "about" is a valid phrase; typed on
  // past its eighth letter, the first word still folds to "abstract".
  std::vector<std::string> typedOn = split(publishedPhrases[0]);
  typedOn[0] = "abstraction";
  EXPECT_TRUE(Mnemonic::check(typedOn));
}

// check reports only the first broken rule, in this order: word count, then each word from the
// first, then the checksum.
TEST(Mnemonic, FailsOnTheFirstBrokenRule) {
  const std::vector<std::string> good = split(publishedPhrases[5]);
  std::vector<std::string> eleven(good.begin(), good.end() - 1);
  std::vector<std::string> thirteen = good;
  thirteen.push_back("zoo");
  std::vector<std::string> fifthOff = good;
  fifthOff[4] = "bbaby";
  std::vector<std::string> twoOff = good;
  twoOff[2] = "fhoto";
  twoOff[9] = "pakt";
  std::vector<std::string> offAndBadSum = good;
  // "zoo" is a list word, so index 11 is the only word off the list, and that beats the bad
  // checksum.
  offAndBadSum[11] = "xyz";
  offAndBadSum[0] = "zoo";
  std::vector<std::string> badSum = good;
  badSum[11] = "zoo";
  std::vector<std::string> swapped = good;
  // A swap keeps every word valid but reorders the bits, so only the checksum catches it.
  std::swap(swapped[0], swapped[1]);
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Mnemonic::Failure failure;
  };
  const Case cases[] = {
      {"none", {}, Mnemonic::Failure::wrongLength(0)},
      {"eleven", eleven, Mnemonic::Failure::wrongLength(11)},
      {"thirteen", thirteen, Mnemonic::Failure::wrongLength(13)},
      {"fifth off the list", fifthOff, Mnemonic::Failure::notOnTheList(4)},
      {"first of two off the list", twoOff, Mnemonic::Failure::notOnTheList(2)},
      {"off the list beats the checksum", offAndBadSum, Mnemonic::Failure::notOnTheList(11)},
      {"wrong last word", badSum, Mnemonic::Failure::checksum()},
      {"two words swapped", swapped, Mnemonic::Failure::checksum()},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(Mnemonic::check(each.words), std::unexpected(each.failure)) << each.name;
  }
  EXPECT_EQ(Mnemonic::Failure::wrongLength(11).value(), 11u);
  // Failures of different kinds compare unequal even when they carry the same number.
  EXPECT_NE(Mnemonic::Failure::wrongLength(4), Mnemonic::Failure::notOnTheList(4));
}

TEST(Mnemonic, EntropyGivesPlacesThatCheck) {
  std::array<std::uint8_t, 16> entropy{};
  // Sixteen 0x7F bytes must give the second published phrase, "legal winner ...".
  entropy.fill(0x7F);
  const std::array<std::uint16_t, 12> places = Mnemonic::placesOf(entropy);
  std::vector<std::string> words;
  for (std::uint16_t place : places) words.emplace_back(Wordlist::ordered()[place]);
  EXPECT_EQ(words, split(publishedPhrases[1]));
  EXPECT_TRUE(Mnemonic::checksumHolds(places));
  std::array<std::uint16_t, 12> altered = places;
  // The last place's low four bits are checksum bits, so flipping its lowest bit breaks the
  // checksum.
  altered[11] ^= 1;
  EXPECT_FALSE(Mnemonic::checksumHolds(altered));
}

}  // namespace
