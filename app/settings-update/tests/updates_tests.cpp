/*
 * Tests the self-update model with every outside effect replaced: a FakeNetwork whose requests
 * wait in a shared Requests record, installer and desktop lambdas that record what they are asked,
 * and two deques standing in for the main and background executors. A test drives the model, calls
 * settle to run the queued jobs, and answers waiting requests by hand through serveImage or
 * checkWith. This lets every intermediate Fetch state be watched through `seen`. The model's
 * static rules (version order, file names, manifest decoding, keep, verify) are checked in tables.
 * One test uses real threads to show that digest and prepare run off the main thread.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "settings-update/update_names.hpp"
#include "settings-update/updates.hpp"
#include "updates_fakes.hpp"

namespace fs = std::filesystem;

namespace {

using updatestest::FakeNetwork;
using updatestest::Requests;
using Kind = Updates::Fetch::Kind;
using Fetch = Updates::Fetch;
using Checked = Updates::Checked;
using Then = Updates::Then;

// Lowercase hex, high nibble first: a byte 0xA7 becomes "a7", so the 32-byte digest gives 64
// characters.
std::string sha256Hex(const std::string& bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    text += digits[b >> 4];
    text += digits[b & 0x0F];
  }
  return text;
}

// Truncates earlier content; binary mode keeps the bytes as given.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as empty.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary folder, gone with the test.
class Folder {
 public:
  // mkdtemp fills in the X characters in the string's own buffer. Failure throws, so no test runs
  // without its folder.
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "updates-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
  }
  // Errors are swallowed, so the destructor never throws.
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// knowImage takes the manifest's size and digest from these bytes.
const std::string image = "a stand-in update image\n";

// The model over a fake network and installer, a manual main queue and a
// manual background queue; the download folder is a temporary one.
class UpdatesTest : public testing::Test {
 protected:
  UpdatesTest() {
    Updates::Installer installer;
    // Each of the three reads counts into mainReads, so a test can tell whether and how often the
    // model asked for them.
    installer.target = [this] {
      ++mainReads;
      return std::string("/apps/Bramblecot.app");
    };
    installer.bundleId = [this] {
      ++mainReads;
      return std::string("io.quillfern.bramblecot.menubar");
    };
    installer.ownTeam = [this] {
      ++mainReads;
      return team;
    };
    // Records its arguments in order in `asked`. It refuses with `refusal` when one is set, and
    // otherwise returns a fixed staging path beside the target.
    installer.prepare = [this](const fs::path& file, const std::string& version, const std::string& bundleId,
                               const std::string& team,
                               const std::string& target) -> std::expected<Updates::Prepared, std::string> {
      asked = {file.string(), version, bundleId, team, target};
      if (refusal) return std::unexpected(*refusal);
      return Updates::Prepared{"/apps/.Bramblecot.app.incoming", target, version};
    };
    Updates::Desktop desktop{[this] { return downloads(); }, [this](const fs::path& p) { revealed.push_back(p); },
                             [this](const fs::path& p) {
                               roomAsked.push_back(p);
                               return room;
                             }};
    // Neither executor runs anything itself. Jobs wait in `main` and `background` until settle or
    // the test runs them, so a test can stop between the steps of a download.
    updates = std::make_unique<Updates>(
        std::make_unique<FakeNetwork>(requests), std::move(installer), std::move(desktop),
        [this](seams::Job job) { main.push_back(std::move(job)); },
        [this](std::function<void()> job) { background.push_back(std::move(job)); });
    updates->setInstallReady([this](const Updates::Prepared& p) { ready.push_back(p); });
    updates->setInstallRefused([this](const std::string& why) { refused.push_back(why); });
    watching = updates->watch([this](Updates::Field field) {
      if (field == Updates::Field::fetch) seen.push_back(updates->fetch());
    });
  }

  fs::path downloads() const { return folder.path() / "Downloads"; }
  fs::path saved(const std::string& version) const { return downloads() / ("Bramblecot-" + version + ".tar.gz"); }

  // Runs the main and background queues until both are empty.
  void settle() {
    while (!main.empty() || !background.empty()) {
      // Main jobs are taken before background ones. A job may queue more, so the loop ends only
      // when both queues are empty at once.
      auto& queue = main.empty() ? background : main;
      auto job = std::move(queue.front());
      queue.pop_front();
      job();
    }
  }

  // Reply fields in order: status, error words, body, file. A check's reply carries a body, a
  // download's a file.
  Updates::Reply answer(int status, std::string body = {}) { return {status, {}, std::move(body), {}}; }

  // Answers the waiting image request with `bytes` in a temporary file.
  void serveImage(const std::string& bytes, int status = 200) {
    // Only the oldest waiting request is served, and it must be an image download.
    ASSERT_FALSE(requests->waiting.empty());
    auto call = std::move(requests->waiting.front());
    requests->waiting.pop_front();
    ASSERT_TRUE(call.download);
    ASSERT_EQ(call.path, update_names::imagePath);
    // A fresh name each time (download-1, download-2, ...), since keep moves away the file it is
    // handed.
    const fs::path file = folder.path() / ("download-" + std::to_string(++served));
    write(file, bytes);
    call.done({status, {}, {}, file});
    // Lets the model save, verify and, for install, prepare before returning.
    settle();
  }

  // A check answered with `manifest`, so that `latest` holds it.
  Checked checkWith(const std::string& body, const std::string& running = "1.0") {
    std::optional<Checked> got;
    updates->check(running, [&](Checked c) { got = c; });
    settle();
    // Exactly one request, the manifest, must be waiting.
    EXPECT_EQ(requests->waiting.size(), 1u);
    auto call = std::move(requests->waiting.front());
    requests->waiting.pop_front();
    EXPECT_EQ(call.path, update_names::manifestPath);
    EXPECT_FALSE(call.download);
    call.done(answer(200, body));
    settle();
    EXPECT_TRUE(got.has_value());
    return got.value_or(Checked{});
  }

  // The version goes through the JSON encoder, so quotes and control characters stay valid JSON.
  // bytes and the digest are spliced in raw, so a test can pass "-5" or numbers too large for 64
  // bits.
  static std::string manifestFor(const std::string& version, const std::string& bytes, const std::string& digest) {
    return R"({"version": )" + nlohmann::json(version).dump() + R"(, "bytes": )" + bytes + R"(, "sha256": ")" + digest +
           R"("})";
  }
  // Defaults to version 2.0 of `image`, so a later download of `image` verifies.
  void knowImage(const std::string& version = "2.0", const std::string& bytes = image) {
    checkWith(manifestFor(version, std::to_string(bytes.size()), sha256Hex(bytes)));
  }

  Folder folder;
  std::shared_ptr<Requests> requests = std::make_shared<Requests>();
  std::deque<seams::Job> main;
  std::deque<std::function<void()>> background;
  std::unique_ptr<Updates> updates;
  Updates::Changed::Watch watching;
  std::vector<Fetch> seen;
  std::vector<Updates::Prepared> ready;
  std::vector<std::string> refused;
  std::vector<fs::path> revealed;
  std::optional<std::uint64_t> room;  // none: the room cannot be told
  std::vector<fs::path> roomAsked;
  // What the own-team read reports; reset to stand for a team that cannot be read.
  std::optional<std::string> team = "ab12";
  // When set, prepare refuses with these words.
  std::optional<std::string> refusal;
  // prepare's arguments in order: file, version, bundle id, team, target.
  std::vector<std::string> asked;
  int mainReads = 0;
  int served = 0;
};

TEST(UpdatesOrder, VersionTable) {
  struct Case {
    const char* version;
    const char* than;
    bool newer;
  };
  // Missing parts count as zero, so "1.2" and "1.2.0" are equal and neither is newer. A part must
  // fit 64 unsigned bits: 18446744073709551615 is accepted and one more makes the version
  // unreadable.
  const std::vector<Case> cases{
      // The order itself.
      {"1.3", "1.2.0", true},
      {"1.2.0", "1.2", false},
      {"1.2", "1.2.0", false},
      {"1.2.1", "1.2", true},
      {"1.10", "1.9", true},
      {"2", "1.9.9", true},
      {"2", "1.99.99", true},
      {"1.2", "1.2.0.1", false},
      {"18446744073709551615", "1", true},
      {"18446744073709551615", "18446744073709551614", true},
      // Unreadable on either side: never newer.
      {"1.2.x", "1.0", false},
      {"3-beta", "1", false},
      {"2", "3-beta", false},
      {"1.2", "?", false},
      {"-1", "0", false},
      {"18446744073709551616", "1", false},
      {"1.+", "1", false},
      {"1. 3", "1", false},
      // Spaces and tabs trimmed at both ends, line breaks not.
      {" 1.3", "1.2", true},
      {"\t1.3\t ", "1.2", true},
      {"\xC2\xA0"
       "1.3\xE3\x80\x80",
       "1.2", true},
      {"1.3\n", "1.2", false},
      {"\n1.3", "1.2", false},
      // Empty parts dropped; a leading plus accepted.
      {"1..3", "1.2", true},
      {"1..2", "1", true},
      {"1.2.", "1", true},
      {".2", "0.1", true},
      {"", "1", false},
      {"1", "", true},
      {"", "", false},
      {"+2", "1.9", true},
      {"1.+3", "1.2", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Updates::newer(c.version, c.than), c.newer) << c.version << " > " << c.than;
}

// A new download can start only when nothing is in flight: idle, opened, failed and ready.
// Downloading, verifying and preparing cannot.
TEST(UpdatesOrder, CanStartTable) {
  const std::vector<std::pair<Fetch, bool>> cases{
      {Fetch::downloading(1), false},      {Fetch::downloading(2), false}, {Fetch::opened("/x"), true},
      {Fetch::failed("why"), true},        {Fetch::of(Kind::idle), true},  {Fetch::of(Kind::verifying), false},
      {Fetch::of(Kind::preparing), false}, {Fetch::of(Kind::ready), true},
  };
  for (const auto& [fetch, can] : cases) EXPECT_EQ(fetch.canStart(), can) << static_cast<int>(fetch.kind);
}

TEST(UpdatesManifest, DecodeTable) {
  using M = Updates::Manifest;
  // All three keys are required with exact types: version a string, bytes a non-negative integer
  // that fits 64 bits, sha256 a string (empty allowed). Extra keys are ignored. bytes given as
  // text or as 1.5, an array, truncated JSON and an empty body all fail.
  const std::vector<std::pair<std::string, std::optional<M>>> cases{
      {R"({"version": "1.2", "bytes": 10, "sha256": "ab"})", M{"1.2", 10, "ab"}},
      {R"({"version": "1.2", "bytes": 18446744073709551615, "sha256": "ab", "extra": [1]})",
       M{"1.2", 18446744073709551615ull, "ab"}},
      {R"({"version": "x", "bytes": 0, "sha256": ""})", M{"x", 0, ""}},
      {R"({"bytes": 10, "sha256": "ab"})", std::nullopt},
      {R"({"version": "1.2", "sha256": "ab"})", std::nullopt},
      {R"({"version": "1.2", "bytes": 10})", std::nullopt},
      {R"({"version": "1.2", "bytes": -1, "sha256": "ab"})", std::nullopt},
      {R"({"version": "1.2", "bytes": "10", "sha256": "ab"})", std::nullopt},
      {R"({"version": "1.2", "bytes": 1.5, "sha256": "ab"})", std::nullopt},
      {R"({"version": "1.2", "bytes": 18446744073709551616, "sha256": "ab"})", std::nullopt},
      {R"({"version": 1.2, "bytes": 10, "sha256": "ab"})", std::nullopt},
      {R"({"version": "1.2", "bytes": 10, "sha256": null})", std::nullopt},
      {R"(["1.2", 10, "ab"])", std::nullopt},
      {R"({"version": "1.2", "bytes": 10, "sha256": "ab")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, manifest] : cases) EXPECT_EQ(M::decode(body), manifest) << body;
}

TEST(UpdatesNames, OnlyDottedNumbersNameAFile) {
  // Only digit groups joined by single dots name a file, up to 64 characters: 64 ones pass and 65
  // fail. Empty groups, signs, spaces, slashes, suffixes and other bytes all fail.
  const std::vector<std::pair<std::string, bool>> cases{
      {"1", true},
      {"1.2.3", true},
      {"10.0.2024", true},
      {std::string(64, '1'), true},
      {std::string(65, '1'), false},
      {"", false},
      {"1..2", false},
      {".1", false},
      {"1.", false},
      {"../1", false},
      {"1/2", false},
      {"..", false},
      {"+1", false},
      {" 1", false},
      {"1\n", false},
      {std::string("1\0"
                   "2",
                   3),
       false},
      {"1.2-beta", false},
      {"\xD9\xA1", false},
  };
  for (const auto& [version, names] : cases) EXPECT_EQ(Updates::namesFile(version), names) << version;
}

TEST_F(UpdatesTest, CheckAnswersTable) {
  struct Case {
    const char* name;
    Updates::Reply reply;
    Checked want;
  };
  // The status is judged before the body, so a 500 carrying a valid manifest still fails.
  // Transport words pass through, and a reply with neither status nor words is "no answer". The
  // image limit is 2,147,483,648 bytes: that size is newer, and one byte more is refused with both
  // numbers named.
  const std::vector<Case> cases{
      {"newer", answer(200, manifestFor("2.0", "1", "ab")), {Checked::Kind::newer, "2.0"}},
      {"same", answer(200, manifestFor("1.0.0", "1", "ab")), {Checked::Kind::current, ""}},
      {"unreadable version", answer(200, manifestFor("2.0-beta", "1", "ab")), {Checked::Kind::current, ""}},
      {"404", answer(404, "{}"), {Checked::Kind::failed, "the server answered 404"}},
      {"500 with a manifest",
       answer(500, manifestFor("9", "1", "ab")),
       {Checked::Kind::failed, "the server answered 500"}},
      {"transport", {std::nullopt, "Connection refused", {}, {}}, {Checked::Kind::failed, "Connection refused"}},
      {"nothing", {std::nullopt, {}, {}, {}}, {Checked::Kind::failed, "no answer"}},
      {"not json", answer(200, "{\"version\": "), {Checked::Kind::failed, "the answer could not be read"}},
      {"negative bytes",
       answer(200, manifestFor("2.0", "-5", "ab")),
       {Checked::Kind::failed, "the answer could not be read"}},
      // No image is larger than it may unpack to.
      {"largest image", answer(200, manifestFor("2.0", "2147483648", "ab")), {Checked::Kind::newer, "2.0"}},
      {"one byte more",
       answer(200, manifestFor("2.0", "2147483649", "ab")),
       {Checked::Kind::failed,
        "the manifest gives the image as 2147483649 bytes, more than the 2147483648 an update may be"}},
      {"a petabyte",
       answer(200, manifestFor("2.0", "1000000000000000", "ab")),
       {Checked::Kind::failed,
        "the manifest gives the image as 1000000000000000 bytes, more than the 2147483648 an update may be"}},
  };
  for (const auto& c : cases) {
    std::optional<Checked> got;
    updates->check("1.0", [&](Checked checked) { got = checked; });
    // checking() holds from the call until the reply is handled.
    EXPECT_TRUE(updates->checking()) << c.name;
    ASSERT_EQ(requests->waiting.size(), 1u);
    auto call = std::move(requests->waiting.front());
    requests->waiting.pop_front();
    call.done(c.reply);
    settle();
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_FALSE(updates->checking()) << c.name;
  }
}

TEST_F(UpdatesTest, LatestChangesOnlyOnASuccessfulCheck) {
  // With nothing known, nothing is newer.
  EXPECT_EQ(updates->newerThan("1.0"), std::nullopt);
  knowImage("2.0");
  EXPECT_EQ(updates->latest(), (Updates::Manifest{"2.0", image.size(), sha256Hex(image)}));
  EXPECT_EQ(updates->newerThan("1.9.9"), "2.0");
  EXPECT_EQ(updates->newerThan("2.0"), std::nullopt);

  // A failed check keeps the previous manifest.
  checkWith(R"({"version": "3.0", "bytes": 1})");
  EXPECT_EQ(updates->latest()->version, "2.0");

  // An unreadable version is still stored, and answered current.
  EXPECT_EQ(checkWith(manifestFor("3.0-rc1", "1", "ab")), (Checked{Checked::Kind::current, ""}));
  EXPECT_EQ(updates->latest()->version, "3.0-rc1");
  EXPECT_EQ(updates->newerThan("1.0"), std::nullopt);
}

TEST_F(UpdatesTest, ASecondCheckWhileOneWaitsIsTurnedAway) {
  std::vector<Checked> first, second;
  updates->check("1.0", [&](Checked c) { first.push_back(c); });
  // The second check is answered at once with a failure and sends nothing, while the first still
  // waits.
  updates->check("1.0", [&](Checked c) { second.push_back(c); });
  settle();
  EXPECT_EQ(requests->sent.size(), 1u);
  EXPECT_EQ(second, (std::vector<Checked>{{Checked::Kind::failed, "a check is already running"}}));
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(updates->checking());

  // Once the first check completes, a new one is allowed again.
  requests->answer(answer(200, manifestFor("2.0", "1", "ab")));
  settle();
  EXPECT_EQ(first, (std::vector<Checked>{{Checked::Kind::newer, "2.0"}}));
  EXPECT_FALSE(updates->checking());
  checkWith(manifestFor("2.1", "1", "ab"));
  EXPECT_EQ(updates->latest()->version, "2.1");
}

TEST_F(UpdatesTest, AnAddressThatCannotBeFormed) {
  // When formable is false the fake network refuses before queueing; the check fails at once and
  // checking ends.
  requests->formable = false;
  std::optional<Checked> got;
  updates->check("1.0", [&](Checked c) { got = c; });
  settle();
  EXPECT_EQ(got, (Checked{Checked::Kind::failed, "the address could not be formed"}));
  EXPECT_FALSE(updates->checking());

  requests->formable = true;
  knowImage();
  requests->formable = false;
  // For a download the same refusal becomes a failed fetch with its own words, also reported to
  // the refused hook.
  updates->download(Then::install);
  settle();
  EXPECT_EQ(updates->fetch(), Fetch::failed("the download address could not be formed"));
  EXPECT_EQ(refused, (std::vector<std::string>{"the download address could not be formed"}));
}

TEST_F(UpdatesTest, DownloadingTheNewestChecksFirstWhenNoManifestIsKnown) {
  const auto answerManifest = [&](Updates::Reply reply) {
    settle();
    ASSERT_EQ(requests->waiting.size(), 1u);
    auto call = std::move(requests->waiting.front());
    requests->waiting.pop_front();
    EXPECT_EQ(call.path, update_names::manifestPath);
    call.done(std::move(reply));
    settle();
  };
  // With no manifest known, downloadNewest checks first. A failed check shows as a failed fetch,
  // and no image is asked for.
  updates->downloadNewest("1.0", Then::open);
  answerManifest(answer(503));
  EXPECT_EQ(updates->fetch(), Fetch::failed("the server answered 503")) << "the failed check is shown";
  EXPECT_TRUE(requests->waiting.empty()) << "no image asked";

  updates->downloadNewest("1.0", Then::open);
  // A good manifest leads straight to the first attempt, allowed at most the manifest's size.
  answerManifest(answer(200, manifestFor("2.0", std::to_string(image.size()), sha256Hex(image))));
  EXPECT_EQ(updates->fetch(), Fetch::downloading(1));
  ASSERT_EQ(requests->waiting.size(), 1u);
  EXPECT_EQ(requests->waiting.front().path, update_names::imagePath);
  EXPECT_EQ(requests->waiting.front().most, image.size()) << "the download may take no more than the image";
  serveImage(image);
  EXPECT_EQ(updates->fetch(), Fetch::opened(saved("2.0")));

  // Known now: straight to the download.
  updates->downloadNewest("1.0", Then::open);
  settle();
  ASSERT_EQ(requests->waiting.size(), 1u);
  EXPECT_EQ(requests->waiting.front().path, update_names::imagePath);
}

TEST_F(UpdatesTest, DownloadingTheNewestOfAnOlderManifestDownloadsNothing) {
  // The running 3.0 is not older than the offered 2.0, so after the check nothing is downloaded
  // and fetch stays at its default.
  updates->downloadNewest("3.0", Then::open);
  settle();
  ASSERT_EQ(requests->waiting.size(), 1u);
  auto call = std::move(requests->waiting.front());
  requests->waiting.pop_front();
  call.done(answer(200, manifestFor("2.0", std::to_string(image.size()), sha256Hex(image))));
  settle();
  EXPECT_TRUE(requests->waiting.empty());
  EXPECT_EQ(updates->fetch(), Fetch{});
}

TEST_F(UpdatesTest, DownloadDoesNothingWithoutAManifestOrWhileBusy) {
  // No manifest known: nothing sent, nothing changed.
  updates->download(Then::open);
  settle();
  EXPECT_TRUE(requests->sent.empty());
  EXPECT_EQ(updates->fetch(), Fetch{});

  knowImage();
  const std::size_t checks = requests->sent.size();
  // Two asks in one turn start one download.
  updates->download(Then::open);
  updates->download(Then::install);
  EXPECT_EQ(updates->fetch(), Fetch{});  // moves only when the task runs
  settle();
  EXPECT_EQ(requests->sent.size(), checks + 1);
  EXPECT_EQ(updates->fetch(), Fetch::downloading(1));

  // Busy: downloading, then verifying.
  updates->download(Then::open);
  settle();
  EXPECT_EQ(requests->sent.size(), checks + 1);
  auto call = std::move(requests->waiting.front());
  requests->waiting.pop_front();
  const fs::path file = folder.path() / "arrived";
  write(file, image);
  // Called directly, without settle: the reply handler itself moves the state to verifying.
  call.done({200, {}, {}, file});
  EXPECT_EQ(updates->fetch(), Fetch::of(Kind::verifying));
  // Asked while verifying, the download is ignored, and the pending verification ends in opened.
  updates->download(Then::open);
  settle();
  EXPECT_EQ(requests->sent.size(), checks + 1);
  EXPECT_EQ(updates->fetch(), Fetch::opened(saved("2.0")));
}

TEST_F(UpdatesTest, OpenShowsTheSavedFileAndCallsNoHook) {
  knowImage();
  fs::create_directories(downloads());
  write(saved("2.0"), "an older download of the same name");
  updates->download(Then::open);
  settle();
  serveImage(image);
  EXPECT_EQ(seen, (std::vector<Fetch>{Fetch::downloading(1), Fetch::of(Kind::verifying), Fetch::opened(saved("2.0"))}));
  EXPECT_EQ(read(saved("2.0")), image);
  EXPECT_EQ(revealed, (std::vector<fs::path>{saved("2.0")}));
  EXPECT_TRUE(ready.empty());
  EXPECT_TRUE(refused.empty());
  // Open needs none of the installer's three reads.
  EXPECT_EQ(mainReads, 0);
}

TEST_F(UpdatesTest, AWrongSizeIsTriedOnceMore) {
  struct Case {
    Then then;
    std::string first;
    std::string second;
    std::vector<Fetch> want;
    std::vector<std::string> refusedWant;
  };
  // "short" is 5 bytes, giving the size message with 5. `changed` has the right size but wrong
  // bytes, so its failure is the digest's.
  const std::string small = "short";
  const std::string sizeWhy = "checksum cannot match: 5 bytes arrived, the manifest says " +
                              std::to_string(image.size());
  const std::string changed = std::string(image.size(), 'x');
  const std::string digestWhy = "checksum did not match the manifest";
  const std::vector<Case> cases{
      {Then::open,
       small,
       image,
       {Fetch::downloading(1), Fetch::of(Kind::verifying), Fetch::failed(sizeWhy + "; trying again"),
        Fetch::downloading(2), Fetch::of(Kind::verifying), Fetch::opened(saved("2.0"))},
       {}},
      {Then::open,
       small,
       small,
       {Fetch::downloading(1), Fetch::of(Kind::verifying), Fetch::failed(sizeWhy + "; trying again"),
        Fetch::downloading(2), Fetch::of(Kind::verifying), Fetch::failed(sizeWhy)},
       {}},
      {Then::install,
       changed,
       changed,
       {Fetch::downloading(1), Fetch::of(Kind::verifying), Fetch::failed(digestWhy + "; trying again"),
        Fetch::downloading(2), Fetch::of(Kind::verifying), Fetch::failed(digestWhy)},
       {digestWhy}},
  };
  for (const auto& c : cases) {
    seen.clear();
    refused.clear();
    // Returns fetch to idle between cases. `seen` is cleared again after the check, so only the
    // download's states are compared.
    updates->setAside();
    knowImage();
    seen.clear();
    updates->download(c.then);
    settle();
    serveImage(c.first);
    // A first failure shows only as "trying again"; the hook hears only the final outcome.
    EXPECT_TRUE(refused.empty()) << "no refusal before the second attempt";
    serveImage(c.second);
    EXPECT_EQ(seen, c.want);
    EXPECT_EQ(refused, c.refusedWant);
    EXPECT_TRUE(requests->waiting.empty());
    // A failed check leaves no saved image; a good one stays.
    EXPECT_EQ(fs::exists(saved("2.0")), c.want.back().kind == Kind::opened);
  }
}

TEST_F(UpdatesTest, OtherFailuresAreNotRetriedAndKeepTheSavedImage) {
  struct Case {
    const char* name;
    Updates::Reply reply;
    std::string why;
  };
  // Failures other than size or digest: a status, transport words, or no answer at all.
  const std::vector<Case> cases{
      {"404", {404, {}, {}, {}}, "the server answered 404"},
      {"time-out", {std::nullopt, "Operation canceled", {}, {}}, "Operation canceled"},
      {"no answer", {std::nullopt, {}, {}, {}}, "no answer"},
  };
  knowImage();
  fs::create_directories(downloads());
  for (const auto& c : cases) {
    // Rewritten each round. The failure comes before saving, so this file must stay as it is.
    write(saved("2.0"), "an earlier image");
    refused.clear();
    updates->download(Then::install);
    settle();
    const std::size_t sent = requests->sent.size();
    auto call = std::move(requests->waiting.front());
    requests->waiting.pop_front();
    call.done(c.reply);
    settle();
    EXPECT_EQ(updates->fetch(), Fetch::failed(c.why)) << c.name;
    EXPECT_EQ(refused, (std::vector<std::string>{c.why})) << c.name;
    // `sent` was taken after the request went out, so any retry would raise the count.
    EXPECT_EQ(requests->sent.size(), sent) << c.name << ": retried";
    EXPECT_EQ(read(saved("2.0")), "an earlier image") << c.name;
  }
}

TEST_F(UpdatesTest, HostileVersionsAreRefusedBeforeAnythingIsSent) {
  fs::create_directories(downloads());
  const fs::path decoy = folder.path() / "decoy.tar.gz";
  write(decoy, "the user's own file");
  for (const std::string& version : std::vector<std::string>{"../decoy", "1/../../decoy",
                                                             std::string("1\0"
                                                                         "2",
                                                                         3),
                                                             "1.2-beta", ""}) {
    // Announced all the same: the order reads what it can.
    checkWith(manifestFor(version, std::to_string(image.size()), sha256Hex(image)));
    // For each version and each end, the download fails at once with versionRefused and sends
    // nothing; only install reports it to the hook.
    for (Then then : {Then::open, Then::install}) {
      refused.clear();
      const std::size_t sent = requests->sent.size();
      updates->download(then);
      settle();
      EXPECT_EQ(requests->sent.size(), sent) << version;
      EXPECT_EQ(updates->fetch(), Fetch::failed(std::string(Updates::versionRefused))) << version;
      EXPECT_EQ(refused.size(), then == Then::install ? 1u : 0u) << version;
    }
  }
  EXPECT_EQ(read(decoy), "the user's own file");
  // Nothing was written into the download folder, and the file beside it is unchanged.
  EXPECT_TRUE(fs::is_empty(downloads()));
}

// A download the download folder has no room for would fill the disk
// before it failed: it is refused before anything is asked for.
TEST_F(UpdatesTest, ADownloadWithoutRoomIsRefusedBeforeAnythingIsSent) {
  knowImage();
  // One byte short of the image.
  room = image.size() - 1;
  for (Then then : {Then::open, Then::install}) {
    refused.clear();
    const std::size_t sent = requests->sent.size();
    updates->download(then);
    settle();
    EXPECT_EQ(requests->sent.size(), sent);
    // The 24-byte image gives "it is 24 bytes, and the download folder has 23 free".
    const std::string why = "there is no room for the image: it is " + std::to_string(image.size()) +
                            " bytes, and the download folder has " + std::to_string(image.size() - 1) + " free";
    EXPECT_EQ(updates->fetch(), Fetch::failed(why));
    EXPECT_EQ(refused, then == Then::install ? std::vector<std::string>{why} : std::vector<std::string>{});
  }
  // Room is asked once per download, for the download folder.
  EXPECT_EQ(roomAsked, (std::vector<fs::path>{downloads(), downloads()}));
  // Just room enough: the download goes ahead.
  room = image.size();
  updates->download(Then::open);
  settle();
  ASSERT_EQ(requests->waiting.size(), 1u);
  EXPECT_TRUE(requests->waiting.front().download);
}

TEST_F(UpdatesTest, InstallReadsOnTheMainThreadAndPreparesInTheBackground) {
  knowImage("2.0");
  updates->download(Then::install);
  settle();
  auto call = std::move(requests->waiting.front());
  requests->waiting.pop_front();
  const fs::path file = folder.path() / "arrived";
  write(file, image);
  call.done({200, {}, {}, file});
  // Saved on the main thread; the digest waits for the background.
  ASSERT_EQ(background.size(), 1u);
  EXPECT_EQ(updates->fetch(), Fetch::of(Kind::verifying));
  background.front()();
  background.pop_front();
  EXPECT_EQ(updates->fetch(), Fetch::of(Kind::verifying)) << "the result comes back through the main queue";
  ASSERT_EQ(main.size(), 1u);
  main.front()();
  main.pop_front();
  EXPECT_EQ(updates->fetch(), Fetch::of(Kind::preparing));
  // Reaching preparing reads target, bundle id and team once each on the main thread, and prepare
  // has not run yet.
  EXPECT_EQ(mainReads, 3);
  EXPECT_TRUE(asked.empty());
  settle();
  EXPECT_EQ(asked, (std::vector<std::string>{saved("2.0").string(), "2.0", "io.quillfern.bramblecot.menubar", "ab12",
                                             "/apps/Bramblecot.app"}));
  EXPECT_EQ(updates->fetch(), Fetch::of(Kind::ready));
  EXPECT_EQ(ready, (std::vector<Updates::Prepared>{{"/apps/.Bramblecot.app.incoming", "/apps/Bramblecot.app", "2.0"}}));
  EXPECT_TRUE(refused.empty());

  // A team that cannot be read goes as empty; a refusal keeps the image.
  team.reset();
  refusal = "the new app is not signed by Bramblecot";
  updates->download(Then::install);
  settle();
  serveImage(image);
  EXPECT_EQ(asked[3], "");
  EXPECT_EQ(updates->fetch(), Fetch::failed(*refusal));
  EXPECT_EQ(refused, (std::vector<std::string>{*refusal}));
  // ready still holds only the first result.
  EXPECT_EQ(ready.size(), 1u);
  EXPECT_EQ(read(saved("2.0")), image);

  // setAside returns fetch to its default.
  updates->setAside();
  EXPECT_EQ(updates->fetch(), Fetch{});
}

TEST_F(UpdatesTest, ResultsOfAGoneModelAreDropped) {
  knowImage();
  updates->download(Then::install);
  settle();
  auto call = std::move(requests->waiting.front());
  requests->waiting.pop_front();
  const fs::path file = folder.path() / "arrived";
  write(file, image);
  call.done({200, {}, {}, file});
  // The model is destroyed while its digest job waits in the background queue. Running that job
  // and whatever it posts must reach neither hook.
  updates.reset();
  settle();
  EXPECT_TRUE(ready.empty());
  EXPECT_TRUE(refused.empty());
}

TEST_F(UpdatesTest, ObserversAreToldOnlyOfChanges) {
  std::vector<Updates::Field> told;
  auto watch = updates->watch([&](Updates::Field f) { told.push_back(f); });
  // setAside on an idle model changes nothing, so nothing is told.
  updates->setAside();
  EXPECT_TRUE(told.empty());
  knowImage();
  // A check turns checking on and off and stores a new manifest. The same manifest again leaves
  // latest unchanged, so only checking is told.
  EXPECT_EQ(told,
            (std::vector<Updates::Field>{Updates::Field::checking, Updates::Field::checking, Updates::Field::latest}));
  told.clear();
  knowImage();  // the same manifest again
  EXPECT_EQ(told, (std::vector<Updates::Field>{Updates::Field::checking, Updates::Field::checking}));
  told.clear();
  // Setting each hook reports its own field.
  updates->setInstallReady([](const Updates::Prepared&) {});
  updates->setInstallRefused([](const std::string&) {});
  EXPECT_EQ(told, (std::vector<Updates::Field>{Updates::Field::installReady, Updates::Field::installRefused}));
}

// Saving and checking the image on their own.
class KeepTest : public testing::Test {
 protected:
  fs::path arrived(const std::string& bytes = image) {
    // A new name per call (arrived-1, arrived-2, ...), since keep moves the file away.
    const fs::path file = folder.path() / ("arrived-" + std::to_string(++count));
    write(file, bytes);
    return file;
  }
  fs::path downloads() const { return folder.path() / "Downloads"; }
  Folder folder;
  int count = 0;
  const Updates::Manifest manifest{"2.0", image.size(), sha256Hex(image)};
};

TEST_F(KeepTest, ReplacesAFileOrALinkAndMakesTheFolder) {
  // keep creates the download folder and moves the arrived file in under the version's name.
  auto first = Updates::keep(arrived(), manifest, downloads());
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, downloads() / "Bramblecot-2.0.tar.gz");
  EXPECT_EQ(read(*first), image);

  write(*first, "older");
  const fs::path temporary = arrived();
  ASSERT_TRUE(Updates::keep(temporary, manifest, downloads()).has_value());
  EXPECT_EQ(read(*first), image);
  // The temporary file is gone: it was moved, not copied.
  EXPECT_FALSE(fs::exists(temporary));

  // A link is replaced, not followed.
  const fs::path elsewhere = folder.path() / "elsewhere";
  write(elsewhere, "kept");
  fs::remove(*first);
  // The link points at a file outside the download folder, which must keep its content after keep.
  fs::create_symlink(elsewhere, *first);
  ASSERT_TRUE(Updates::keep(arrived(), manifest, downloads()).has_value());
  EXPECT_FALSE(fs::is_symlink(*first));
  EXPECT_EQ(read(elsewhere), "kept");
}

TEST_F(KeepTest, AFolderInTheWayIsKept) {
  const fs::path destination = downloads() / "Bramblecot-2.0.tar.gz";
  fs::create_directories(destination);
  write(destination / "the user's.txt", "mine");
  const fs::path temporary = arrived();
  // A directory at the save path makes keep fail with words after the prefix, and the directory's
  // content is untouched.
  const auto kept = Updates::keep(temporary, manifest, downloads());
  ASSERT_FALSE(kept.has_value());
  EXPECT_TRUE(kept.error().starts_with("could not save the image: ")) << kept.error();
  EXPECT_GT(kept.error().size(), std::string("could not save the image: ").size());
  EXPECT_EQ(read(destination / "the user's.txt"), "mine");

  // The version is checked again where the path is made.
  const auto hostile = Updates::keep(temporary, {"../x", 1, "ab"}, downloads());
  EXPECT_EQ(hostile, std::unexpected(std::string(Updates::versionRefused)));
  EXPECT_FALSE(fs::exists(folder.path() / "Bramblecot-../x.tar.gz"));
}

TEST_F(KeepTest, VerifyTable) {
  const std::string digest = sha256Hex(image);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string bytes;
    Updates::Manifest manifest;
    std::optional<std::string> why;
  };
  // The digest is compared ignoring case and surrounding whitespace. The size is checked first, so
  // a manifest one byte larger gives the size message. A digest one character short or long fails,
  // and an empty file with the digest of nothing passes.
  const std::vector<Case> cases{
      {image, {"2.0", image.size(), digest}, std::nullopt},
      {image, {"2.0", image.size(), " \t" + upper + "\r\n"}, std::nullopt},
      {image, {"2.0", image.size(), "\n" + digest + "\xE2\x80\xA8"}, std::nullopt},
      {image,
       {"2.0", image.size() + 1, digest},
       "checksum cannot match: " + std::to_string(image.size()) + " bytes arrived, the manifest says " +
           std::to_string(image.size() + 1)},
      {image, {"2.0", image.size(), digest.substr(1)}, "checksum did not match the manifest"},
      {image, {"2.0", image.size(), digest + "0"}, "checksum did not match the manifest"},
      {"", {"2.0", 0, sha256Hex("")}, std::nullopt},
      // More than one read's worth.
      {std::string(Updates::readSize * 2 + 3, 'z'),
       {"2.0", Updates::readSize * 2 + 3, sha256Hex(std::string(Updates::readSize * 2 + 3, 'z'))},
       std::nullopt},
  };
  // The manifest's digest text labels a failing case.
  for (const auto& c : cases) EXPECT_EQ(Updates::verify(arrived(c.bytes), c.manifest), c.why) << c.manifest.sha256;
  // A file that cannot be opened gives its own words.
  EXPECT_EQ(Updates::verify(folder.path() / "missing", manifest), "could not read the image");
}

TEST(UpdatesThreads, TheDigestRunsOffTheMainThread) {
  Folder folder;
  auto requests = std::make_shared<Requests>();
  // The main queue is shared by the test thread and the worker threads, so it is guarded by a
  // mutex and signalled through a condition variable.
  std::mutex mutex;
  std::deque<seams::Job> queue;
  std::condition_variable arrived;
  std::vector<std::thread> workers;
  const auto mainThread = std::this_thread::get_id();
  std::thread::id preparedOn;
  Updates::Installer installer;
  installer.prepare = [&](const fs::path&, const std::string& version, const std::string&, const std::string&,
                          const std::string& target) -> std::expected<Updates::Prepared, std::string> {
    preparedOn = std::this_thread::get_id();
    return Updates::Prepared{"in", target, version};
  };
  std::vector<Updates::Prepared> ready;
  {
    Updates updates(
        std::make_unique<FakeNetwork>(requests), installer, {[&] { return folder.path(); }, {}, {}},
        [&](seams::Job job) {
          std::lock_guard lock(mutex);
          queue.push_back(std::move(job));
          arrived.notify_all();
        },
        [&](std::function<void()> job) { workers.emplace_back(std::move(job)); });
    updates.setInstallReady([&](const Updates::Prepared& p) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      ready.push_back(p);
    });
    // Pumps the main queue on this thread until `until` holds. Each wait is bounded at 10 seconds,
    // so a lost job fails the test instead of hanging it.
    const auto runMain = [&](const std::function<bool()>& until) {
      while (!until()) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !queue.empty(); }));
        auto job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        job();
      }
    };
    updates.check("1", [](Updates::Checked) {});
    // Answered on the test thread, and latest is read right after, so the manifest reply takes
    // effect without the main queue. "abc" is 3 bytes, matching bytes: 3.
    requests->waiting.front().done(
        {200, {}, R"({"version": "2", "bytes": 3, "sha256": ")" + sha256Hex("abc") + "\"}", {}});
    // Drops the answered call, so the next entry to appear is the image request.
    requests->waiting.clear();
    ASSERT_EQ(updates.latest()->version, "2");
    updates.download(Then::install);
    runMain([&] { return !requests->waiting.empty(); });
    const fs::path file = folder.path() / "arrived";
    write(file, "abc");
    requests->waiting.front().done({200, {}, {}, file});
    runMain([&] { return !ready.empty(); });
  }
  // Joined after the block, once the model is gone.
  for (auto& worker : workers) worker.join();
  EXPECT_NE(preparedOn, mainThread);
  EXPECT_EQ(ready.size(), 1u);
}

}  // namespace
