/*
 * Checks how a launch argument is sorted into a file path, an import link or nothing, and when a
 * path is made absolute against a working folder. describe flattens the variant to text, so each
 * case compares one string.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "shell/opening.hpp"

namespace {

// A 32-character account text for link cases; one case splits it with a space to show that white
// space inside a link is dropped.
const std::string account = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::string describe(const Opening::Thing& thing) {
  if (auto* file = std::get_if<Opening::File>(&thing)) return "file " + file->path;
  if (auto* link = std::get_if<ImportLink>(&thing)) return "link " + link->account + "/" + link->sealed;
  return "nothing";
}

TEST(Opening, EachArgumentIsAFileALinkOrNothing) {
  struct Case {
    std::string argument;
    std::string read;
  };
  // File URLs are percent-decoded, may name only localhost or no host, and lose any fragment.
  const Case cases[] = {
      {"/home/me/wg0.conf", "file /home/me/wg0.conf"},
      {"relative/wg0.conf", "file relative/wg0.conf"},
      {"file:///home/me/my%20tunnel.conf", "file /home/me/my tunnel.conf"},
      {"FILE://localhost/tmp/a.conf", "file /tmp/a.conf"},
      {"file:/tmp/a.conf#top", "file /tmp/a.conf"},
      // Another machine's file, and a NUL in the path, are not files here.
      {"file://elsewhere/tmp/a.conf", "nothing"},
      {"file:///tmp/a%00b", "nothing"},
      {"BRAMBLECOT://IMPORT/V2/" + account + "/ABC", "link " + account + "/ABC"},
      // Links are read from the raw text: any case, white space allowed.
      {"bramblecot://import/v2/" + account.substr(0, 16) + " " + account.substr(16) + "/a b c",
       "link " + account + "/ABC"},
      {"https://example.com/wg0.conf", "nothing"},
      {"BRAMBLECOT-HARNESS://IMPORT/V2/" + account + "/ABC", "nothing"},
      {"bramblecot://import/v1/" + account + "/ABC", "nothing"},
      {"", "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(Opening::read(c.argument)), c.read) << c.argument;
}

TEST(Opening, OnlyPathsWithoutASchemeAreMadeAbsolute) {
  struct Case {
    std::string argument;
    std::string absolute;
  };
  // Text with a scheme and empty text come back unchanged; only bare paths gain the folder prefix.
  const Case cases[] = {
      {"bad.conf", "/work/here/bad.conf"},
      {"../up.conf", "/work/here/../up.conf"},
      {"/already/there.conf", "/already/there.conf"},
      {"file:///x.conf", "file:///x.conf"},
      {"bramblecot://import/v2/x/y", "bramblecot://import/v2/x/y"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Opening::absolute(c.argument, "/work/here"), c.absolute) << c.argument;
}

}  // namespace
