/*
 * Tests the unpacking of tar.gz images into a folder. Most cases build an image with the writer,
 * starting from a well-formed app folder and then adding hostile, oversized or oddly permissioned
 * entries. Other cases feed it cut or non-archive bytes. Each case checks whether unpack refuses,
 * or what it leaves on disk.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>

#include "install_fixture.hpp"
#include "settings-update/image_archive.hpp"

namespace {

using namespace installtest;
using Kind = ImageArchive::Writer::Kind;

// An image whose entries the case writes after a well-formed start.
fs::path imageWith(const Scratch& scratch, const std::function<void(ImageArchive::Writer&)>& entries) {
  // Every image opens with the app folder and its Contents, so a case is refused only for the
  // entries it adds, and close must succeed for the image to be usable.
  const fs::path image = scratch / "image.tar.gz";
  ImageArchive::Writer writer(image.string());
  writer.add("Bramblecot.app", Kind::folder, 0755);
  writer.add("Bramblecot.app/Contents", Kind::folder, 0755);
  entries(writer);
  EXPECT_TRUE(writer.close());
  return image;
}

TEST(ImageArchive, RefusesHostileEntries) {
  struct Case {
    const char* what;
    std::function<void(ImageArchive::Writer&)> entries;
  };
  const Case cases[] = {
      {"absolute path", [](auto& w) { w.add("/tmp/install-test-escape", Kind::file, 0644, "x"); }},
      {"climbing path", [](auto& w) { w.add("Bramblecot.app/../../escape", Kind::file, 0644, "x"); }},
      {"climbing inside", [](auto& w) { w.add("Bramblecot.app/Contents/../../x.app/a", Kind::file, 0644, "x"); }},
      {"hard link",
       [](auto& w) { w.add("Bramblecot.app/Contents/h", Kind::hardLink, 0644, "Bramblecot.app/Contents"); }},
      {"device", [](auto& w) { w.add("Bramblecot.app/Contents/null", Kind::device, 0644); }},
      {"fifo", [](auto& w) { w.add("Bramblecot.app/Contents/pipe", Kind::fifo, 0644); }},
      {"link leaving the bundle", [](auto& w) { w.add("Bramblecot.app/Contents/l", Kind::link, 0777, "../../etc"); }},
      {"absolute link", [](auto& w) { w.add("Bramblecot.app/Contents/l", Kind::link, 0777, "/etc/passwd"); }},
      {"link at the top", [](auto& w) { w.add("Other.app", Kind::link, 0777, "Bramblecot.app"); }},
      {"written through a link",
       [](auto& w) {
         // The link points at Contents itself, so the next entry would be written through it
         // rather than as a plain path.
         w.add("Bramblecot.app/Contents/l", Kind::link, 0777, ".");
         w.add("Bramblecot.app/Contents/l/f", Kind::file, 0644, "x");
       }},
      {"a file replaced by a link",
       [](auto& w) {
         w.add("Bramblecot.app/Contents/f", Kind::file, 0644, "x");
         // Same name as the file just written, so accepting it would swap a file for a link that
         // leaves that spot.
         w.add("Bramblecot.app/Contents/f", Kind::link, 0777, "../Contents");
       }},
  };
  // A fresh scratch per case keeps one case's leftovers from hiding another's escape.
  for (const auto& c : cases) {
    Scratch scratch;
    const fs::path into = scratch / "into";
    fs::create_directory(into);
    // Besides the refusal, nothing may appear where the escaping cases aim:
    // "Bramblecot.app/../../escape" unpacked into scratch/into resolves to scratch/escape.
    EXPECT_FALSE(ImageArchive::unpack(imageWith(scratch, c.entries).string(), into.string())) << c.what;
    EXPECT_FALSE(fs::exists("/tmp/install-test-escape")) << c.what;
    EXPECT_FALSE(fs::exists(scratch / "escape")) << c.what;
  }
}

TEST(ImageArchive, RefusesWhatIsNotAWholeArchive) {
  Scratch scratch;
  const fs::path app = makeApp(scratch / "made");
  const fs::path image = scratch / "good.tar.gz";
  pack({app}, image);
  const std::string bytes = readFile(image);
  // The two cut cases come from a good image: one keeps only its first half, the other lacks just
  // its last 8 bytes, so a nearly whole archive must be refused too.
  const std::pair<const char*, std::string> cases[] = {
      {"text", "not an archive at all\n"},
      {"empty", ""},
      {"cut in half", bytes.substr(0, bytes.size() / 2)},
      {"cut short of its end", bytes.substr(0, bytes.size() - 8)},
  };
  for (const auto& [what, content] : cases) {
    // Each case gets its own target folder, so a partial unpack from an earlier case cannot affect
    // a later one.
    const fs::path into = scratch / (std::string("into-") + what);
    fs::create_directory(into);
    writeFile(scratch / "bad.tar.gz", content);
    EXPECT_FALSE(ImageArchive::unpack((scratch / "bad.tar.gz").string(), into.string())) << what;
  }
  // The whole one unpacks.
  fs::create_directory(scratch / "whole");
  EXPECT_TRUE(ImageArchive::unpack(image.string(), (scratch / "whole").string()));
}

TEST(ImageArchive, CapsEntriesAndBytes) {
  Scratch scratch;
  const fs::path image = imageWith(scratch, [](auto& w) {
    w.add("Bramblecot.app/Contents/a", Kind::file, 0644, std::string(1000, 'a'));
    w.add("Bramblecot.app/Contents/b", Kind::file, 0644, std::string(1000, 'b'));
  });
  struct Case {
    const char* what;
    ImageArchive::Limits limits;
    bool unpacks;
  };
  // The image holds 4 entries (two folders, two files) and 2000 content bytes (1000 + 1000), so
  // {4, 2000} fits exactly and shows both limits are inclusive; lowering either by one must
  // refuse.
  const Case cases[] = {
      {"within both", {4, 2000}, true},
      {"one entry too many", {3, 2000}, false},
      {"one byte too many", {4, 1999}, false},
  };
  for (const auto& c : cases) {
    const fs::path into = scratch / (std::string("into-") + c.what);
    fs::create_directory(into);
    EXPECT_EQ(ImageArchive::unpack(image.string(), into.string(), c.limits), c.unpacks) << c.what;
  }
}

TEST(ImageArchive, KeepsOnlyPlainPermissionsAndLinksInside) {
  Scratch scratch;
  const fs::path image = imageWith(scratch, [](auto& w) {
    // The leading "./" must be accepted as the same app path, and mode 04777 must come out as 0755
    // below.
    w.add("./Bramblecot.app/Contents/setuid", Kind::file, 04777, "x");
    w.add("Bramblecot.app/Contents/private", Kind::file, 0, "y");
    w.add("Bramblecot.app/Contents/shut", Kind::folder, 0);
    w.add("Bramblecot.app/Contents/shut/inner", Kind::file, 0644, "z");
    w.add("Bramblecot.app/Contents/up", Kind::link, 0777, "../Contents/setuid");
    w.add("Readme", Kind::file, 0644, "beside the app");
  });
  const fs::path into = scratch / "into";
  fs::create_directory(into);
  ASSERT_TRUE(ImageArchive::unpack(image.string(), into.string()));
  // lstat reads the entry itself, not a link target, and the 07777 mask keeps the permission and
  // special bits while dropping the file type.
  const auto mode = [&](const char* path) {
    struct stat st {};
    ::lstat((into / path).c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode("Bramblecot.app/Contents/setuid"), 0755u);
  // A mode of 0 is raised so the owner can still read and write the file, or search and list the
  // folder, as its inner file being read shows.
  EXPECT_EQ(mode("Bramblecot.app/Contents/private"), 0600u);
  EXPECT_EQ(mode("Bramblecot.app/Contents/shut"), 0700u);
  EXPECT_EQ(readFile(into / "Bramblecot.app/Contents/shut/inner"), "z");
  // A relative link that stays inside the bundle is kept unchanged, and an entry beside the app is
  // unpacked as well.
  EXPECT_EQ(fs::read_symlink(into / "Bramblecot.app/Contents/up"), "../Contents/setuid");
  EXPECT_EQ(readFile(into / "Readme"), "beside the app");
}

}  // namespace
