/*
 * Checks BundleSignature on scratch bundles: how a bundle's entries are listed, refusal of links
 * and names a listing cannot cover, where links may point, and signing, reading back and
 * verifying, plus the required forms of the signature file and the team.
 */
#include <gtest/gtest.h>

#include <string>

#include "install_fixture.hpp"
#include "settings-update/bundle_signature.hpp"

namespace {

using namespace installtest;

TEST(BundleSignature, ListsEveryEntryButTheSignatureInPathOrder) {
  Scratch scratch;
  const fs::path app = scratch / "X.app";
  writeFile(app / "b", "");
  writeFile(app / "a b/run", "#!/bin/sh\n", fs::perms(0755));
  writeFile(app / "Contents/_CodeSignature/files", "ignored");
  fs::create_symlink("a b/run", app / "B");
  const auto listed = BundleSignature::list(app.string());
  ASSERT_TRUE(listed) << listed.error();
  // Entries sort by path byte by byte, so "B" comes before "Contents" and "a b" before "a b/run";
  // the signature folder is left out entirely. Each line holds the kind, x for an executable file,
  // the size, the hash or link target (or -), and the path. The script is 10 bytes with mode 0755.
  EXPECT_EQ(*listed,
            "link\t-\t0\ta b/run\tB\n"
            "dir\t-\t0\t-\tContents\n"
            "dir\t-\t0\t-\ta b\n"
            "file\tx\t10\t" +
                BundleSignature::sha256("#!/bin/sh\n") +
                "\ta b/run\n"
                "file\t-\t0\t" +
                BundleSignature::sha256("") + "\tb\n");
}

TEST(BundleSignature, ListRefusesWhatNoSignatureMayCover) {
  struct Case {
    const char* what;
    const char* link;
    const char* target;
  };
  const Case cases[] = {
      {"absolute link", "l", "/etc"},
      {"link climbing out", "l", ".."},
      {"link climbing out from below", "Contents/l", "../../x"},
      {"name with a line feed", "bad\nname", "Contents"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    const fs::path app = scratch / "X.app";
    fs::create_directories(app / "Contents");
    fs::create_symlink(c.target, app / c.link);
    // Each case refuses the whole listing: `list` gives no value at all, not a listing without the
    // entry.
    EXPECT_FALSE(BundleSignature::list(app.string())) << c.what;
  }
}

TEST(BundleSignature, LinksStayInsideTable) {
  struct Case {
    const char* at;
    const char* target;
    bool inside;
  };
  // Targets resolve from the link's folder. From a/b, ../../c ends at the top as c, while
  // ../../../c and x/../../../y climb above it; an empty or absolute target never stays inside.
  const Case cases[] = {
      {"Contents/l", "../Info.json", true},
      {"Contents/l", "../..", false},
      {"l", ".", true},
      {"a/b/l", "../../c", true},
      {"a/b/l", "../../../c", false},
      {"a/l", "x/../../../y", false},
      {"a/l", "", false},
      {"a/l", "/a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BundleSignature::staysInside(c.at, c.target), c.inside) << c.at << " -> " << c.target;
  }
}

TEST(BundleSignature, SignsAndReadsBack) {
  Scratch scratch;
  const fs::path app = makeApp(scratch.path());
  const Key key = makeKey(scratch.path());
  sign(app, key);
  const auto stored = BundleSignature::read(app.string());
  ASSERT_TRUE(stored);
  EXPECT_EQ(BundleSignature::team(stored->key), key.team);
  EXPECT_TRUE(BundleSignature::formed(key.team));
  EXPECT_EQ(stored->files, *BundleSignature::list(app.string()));
  EXPECT_TRUE(BundleSignature::verifies(stored->key, stored->signature, stored->files));
  // Appending one byte to the listing, or flipping one bit of the signature, must make
  // verification fail.
  EXPECT_FALSE(BundleSignature::verifies(stored->key, stored->signature, stored->files + "x"));
  auto other = stored->signature;
  other[0] ^= 1;
  EXPECT_FALSE(BundleSignature::verifies(stored->key, other, stored->files));
}

TEST(BundleSignature, UnreadableSignatures) {
  const std::string key(64, 'a'), signature(128, 'b');
  struct Case {
    const char* what;
    std::optional<std::string> stored;  // none: no signature file
    bool reads;
  };
  // The file is two lines of 64 and 128 lowercase characters; only the final line feed may be
  // missing.
  const Case cases[] = {
      {"well formed", key + "\n" + signature + "\n", true},
      {"no final line feed", key + "\n" + signature, true},
      {"missing", std::nullopt, false},
      {"empty", "", false},
      {"one line", key + "\n", false},
      {"upper case", std::string(64, 'A') + "\n" + signature + "\n", false},
      {"short key", key.substr(2) + "\n" + signature + "\n", false},
      {"extra line", key + "\n" + signature + "\n\n", false},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    const fs::path folder = scratch / "X.app/Contents/_CodeSignature";
    writeFile(folder / "files", "");
    if (c.stored) writeFile(folder / "signature", *c.stored);
    EXPECT_EQ(BundleSignature::read((scratch / "X.app").string()).has_value(), c.reads) << c.what;
  }
}

TEST(BundleSignature, TeamForm) {
  // A team is exactly 64 lowercase hex digits: a length off by one, upper case or a non-hex letter
  // fails.
  const std::pair<std::string, bool> cases[] = {
      {std::string(64, 'f'), true},  {std::string(63, 'f'), false}, {std::string(65, 'f'), false},
      {std::string(64, 'F'), false}, {std::string(64, 'g'), false}, {"", false},
  };
  for (const auto& [team, formed] : cases) EXPECT_EQ(BundleSignature::formed(team), formed) << team;
}

}  // namespace
