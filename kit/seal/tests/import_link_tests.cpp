/*
 * Checks ImportLink's reader and writer. read matches the scheme it is given while ignoring case
 * and ASCII or Unicode whitespace anywhere, even inside the scheme. It refuses a wrong scheme,
 * version or segment count and a malformed account, and text() writes the link that read accepts.
 * scanned takes either of the two listed schemes. A seeded edit run checks that whatever scanned
 * accepts keeps a 32-symbol account and a non-empty sealed part with no slash.
 */
#include "seal/import_link.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "samples.hpp"

namespace {

using seal_samples::account;
const std::string sealed = "5KS4VEJZP2HGW9Q87CNABCDEFGHJKMNPQRSTVWXYZ0123456789";
// The account and the sealed text follow IMPORT/V2 as exactly two slash-separated segments.
const std::string link = "BRAMBLECOT://IMPORT/V2/" + account + "/" + sealed;
const ImportLink expected{account, sealed};

std::string lowered(std::string text) {
  for (char& character : text) character = static_cast<char>(std::tolower(character));
  return text;
}

TEST(ImportLink, ReadsTheLinkHoweverItIsWrappedOrCased) {
  const std::string variants[] = {
      link,
      lowered(link),
      "  " + link + "\n",
      "BRAMBLECOT://IMPORT/V2/\n" + account + "/\r\n" + sealed.substr(0, 20) + "\n" + sealed.substr(20),
      "BRAMBLE COT:// import/v2/" + account.substr(0, 10) + "\t" + account.substr(10) + "/" + sealed,
      // No-break space, em space, line separator and ideographic space.
      "BRAMBLECOT://IMPORT/V2/" + account + "\xC2\xA0/" + sealed.substr(0, 5) + "\xE2\x80\x83" + sealed.substr(5, 5) +
          "\xE2\x80\xA8" + sealed.substr(10) + "\xE3\x80\x80",
  };
  for (const std::string& text : variants) {
    EXPECT_EQ(ImportLink::read(text, ImportLink::scheme), expected) << text;
  }
}

TEST(ImportLink, WritesTheLinkItReads) {
  EXPECT_EQ(expected.text(), link);
  EXPECT_EQ(ImportLink::read(expected.text(), ImportLink::scheme), expected);
}

TEST(ImportLink, RefusesWhatIsNotALink) {
  const std::string harness = "BRAMBLECOT-HARNESS://IMPORT/V2/" + account + "/" + sealed;
  // An account of 31 or 33 symbols is refused. So are the aliases I, L and O, which
  // Crockford::decode itself would accept, so the account must be written in canonical symbols.
  const std::string refused[] = {
      "",
      "BRAMBLECOT://IMPORT/V2",
      "BRAMBLECOT://IMPORT/V2/",
      "BRAMBLECOT://IMPORT/V1/" + account + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2" + account + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2/" + account,
      "BRAMBLECOT://IMPORT/V2/" + account + "/",
      "BRAMBLECOT://IMPORT/V2/" + account + "/" + sealed + "/",
      "BRAMBLECOT://IMPORT/V2/" + account + "/AB/CD",
      "BRAMBLECOT://IMPORT/V2//" + account + "/" + sealed,
      "X" + link,
      "BRAMBLECOT://IMPORT/V2/" + account.substr(1) + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2/" + account + "Z/" + sealed,
      "BRAMBLECOT://IMPORT/V2/I" + account.substr(1) + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2/L" + account.substr(1) + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2/O" + account.substr(1) + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2/U" + account.substr(1) + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2/-" + account.substr(1) + "/" + sealed,
      // A digit of another script (Arabic-Indic three) is no Crockford symbol.
      "BRAMBLECOT://IMPORT/V2/\xD9\xA3" + account.substr(1) + "/" + sealed,
      // Letters of other scripts whose capitals are ASCII: dotless i, long s.
      "BRAMBLECOT://\xC4\xB1MPORT/V2/" + account + "/" + sealed,
      "BRAMBLECOT://IMPORT/V2/" + account.substr(0, 31) + "\xC5\xBF/" + sealed,
      // Not UTF-8.
      link + "\xFF",
      harness,
  };
  for (const std::string& text : refused) {
    EXPECT_EQ(ImportLink::read(text, ImportLink::scheme), std::nullopt) << text;
  }
}

TEST(ImportLink, ScannedCodesTakeEitherScheme) {
  const std::string harness = "BRAMBLECOT-HARNESS://IMPORT/V2/" + account + "/" + sealed;
  EXPECT_EQ(ImportLink::read(harness, ImportLink::scheme), std::nullopt);
  // schemes[1] is the harness scheme, which read accepts only when it is asked for.
  EXPECT_EQ(ImportLink::read(harness, ImportLink::schemes[1]), expected);
  EXPECT_EQ(ImportLink::scanned(harness), expected);
  EXPECT_EQ(ImportLink::scanned(lowered(harness)), expected);
  EXPECT_EQ(ImportLink::scanned(link), expected);
  // Only the two listed schemes count; a third look-alike is refused.
  EXPECT_EQ(ImportLink::scanned("BRAMBLECOT-TEST://IMPORT/V2/" + account + "/" + sealed), std::nullopt);
  EXPECT_EQ(ImportLink::schemes[0], ImportLink::scheme);
}

TEST(ImportLink, RandomTextsNeverBreakTheReader) {
  std::mt19937 random(5);
  const std::string pieces[] = {
      "/", "BRAMBLECOT://IMPORT/V2", " ",     "\n",  "\xC2\xA0", "\xFF", "\xE2\x80", "I", "u", "0",
      "Z", std::string(1, '\0'),     account, sealed};
  for (int round = 0; round < 5000; ++round) {
    // Odd rounds start from a valid link, so their edits give near-misses; even rounds build text
    // from nothing.
    std::string text = round % 2 ? link : "";
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int edit = 0; edit < edits; ++edit) {
      // at may equal the size, so pieces can be appended too.
      const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: text.insert(at, pieces[random() % std::size(pieces)]); break;
        case 1:
          // At the end of the text there is nothing to erase.
          if (at < text.size()) text.erase(at, 1 + random() % 4);
          break;
        // A random byte may be NUL or a stray UTF-8 lead or continuation byte.
        default: text.insert(at, 1, static_cast<char>(random())); break;
      }
    }
    // Whatever the edits did, an accepted read must keep these shape invariants.
    const std::optional<ImportLink> read = ImportLink::scanned(text);
    if (read) {
      ASSERT_EQ(read->account.size(), 32u);
      ASSERT_FALSE(read->sealed.empty());
      ASSERT_EQ(read->sealed.find('/'), std::string::npos);
    }
  }
}

}  // namespace
