// The self-update model end to end: HTTPS against the real control-plane
// test server, over TLS verified against a CA made for the
// run, into a temporary download folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "install_fixture.hpp"
#include "settings-update/app_bundle.hpp"
#include "settings-update/update_desktop.hpp"
#include "settings-update/update_http.hpp"
#include "settings-update/update_names.hpp"
#include "settings-update/updates.hpp"
#include "testing/plane_process.hpp"
#include "testing/resident.hpp"
#include "visual/testing/event_loop_waits.hpp"

namespace fs = std::filesystem;

namespace {

using Fetch = Updates::Fetch;
using Kind = Updates::Fetch::Kind;
using Checked = Updates::Checked;
using Then = Updates::Then;

// Truncates any earlier content. Binary mode writes the bytes unchanged, which the installer's
// byte-for-byte comparison with `image` depends on.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Reads the whole file in binary. A file that cannot be opened yields an empty string, not an
// error.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the event loop until `done` holds; a guard against a hung exchange,
// not a wait on any timer of the code under test.
bool spinUntil(const std::function<bool()>& done) { return looptest::spinUntil(done, 30'000); }

// 300,000 bytes cycling through the 26 lowercase letters (byte 0 is 'a', byte 26 is 'a' again), so
// a download arrives in many pieces. It is both what the test server serves and what the fixture's
// prepare demands.
const std::string image = [] {
  std::string bytes;
  for (int i = 0; i < 300'000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}();

// What this process holds open under `dir`, a file without a name there
// included: each descriptor's own path and what it names.
std::vector<std::pair<fs::path, std::string>> openUnder(const fs::path& dir) {
  // Each entry of /proc/self/fd is a link to what the descriptor holds. A file removed while still
  // open keeps its old path there, so it is still found under `dir`.
  std::vector<std::pair<fs::path, std::string>> out;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A descriptor can close between listing and reading, the iterator's own among them. The
    // error_code form skips it instead of throwing.
    const std::string target = fs::read_symlink(entry.path(), error).string();
    // The trailing slash keeps out a sibling whose name merely starts with the same text, and
    // keeps out `dir` itself.
    if (!error && target.starts_with(dir.string() + "/")) out.emplace_back(entry.path(), target);
  }
  return out;
}

class UpdateHttpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // statics. The application is made once and reused by every later suite in the process.
    static int argc = 1;
    static char name[] = "update_http_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  UpdateHttpTest() {
    // mkdtemp replaces the six X characters in place, which is why it is given the string's own
    // buffer.
    std::string pattern = (fs::temp_directory_path() / "update-http-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    fs::create_directories(folder / "tmp");
    write(folder / "image.tar.gz", image);
    // The server is told where the image file lives under its downloads key, so each image request
    // serves the bytes written just above.
    plane = std::make_unique<harness::PlaneProcess>(harness::PlaneProcessOptions{
        .fixtureText = nlohmann::json{{"downloads", {{"image", (folder / "image.tar.gz").string()}}}}.dump()});
    Updates::Installer installer;
    installer.target = [] { return std::string("/apps/Bramblecot.app"); };
    installer.bundleId = [] { return std::string("io.quillfern.bramblecot.menubar"); };
    installer.ownTeam = [] { return std::optional<std::string>("team"); };
    // This prepare refuses anything but the exact image, so a ready result proves the saved file
    // holds every byte the server sent. The staging path it reports is fixed.
    installer.prepare = [](const fs::path& file, const std::string& version, const std::string&, const std::string&,
                           const std::string& target) -> std::expected<Updates::Prepared, std::string> {
      if (read(file) != image) return std::unexpected(std::string("not the image"));
      return Updates::Prepared{"/apps/.Bramblecot.app.incoming", target, version};
    };
    model(std::move(installer));
  }

  // The model over the test server, with `installer`.
  void model(Updates::Installer installer, std::chrono::milliseconds deadline = planeDeadline,
             std::chrono::milliseconds headDeadline = httpsHeadDeadline) {
    // The previous model, and the network it owns, are destroyed before their replacements are
    // built.
    updates.reset();
    // The network trusts only the CA the server process made and keeps partial downloads in `tmp`,
    // which the tests inspect. `deadline` bounds a whole request and `headDeadline` only the
    // response header.
    auto http = std::make_unique<UpdateHttp>(PlaneEndpoint{plane->origin(), plane->caPath().string()},
                                             QString::fromStdString((folder / "tmp").string()), deadline, headDeadline);
    network = http.get();
    updates = std::make_unique<Updates>(
        std::move(http), std::move(installer),
        Updates::Desktop{[this] { return downloads(); }, [this](const fs::path& p) { revealed.push_back(p); },
                         [this](const fs::path& p) { return room(p); }},
        [](seams::Job job) {
          // Main-thread jobs are queued on the Qt event loop, so they run only while a test spins
          // it. Background jobs go to the global thread pool.
          QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
        },
        [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
    updates->setInstallReady([this](const Updates::Prepared& p) { ready.push_back(p); });
    updates->setInstallRefused([this](const std::string& why) { refused.push_back(why); });
    // Each change of the fetch field appends a snapshot, so `seen` lists in order the states a
    // download went through.
    watching = updates->watch([this](Updates::Field field) {
      if (field == Updates::Field::fetch) seen.push_back(updates->fetch());
    });
  }

  // The order matters. The model goes first so nothing new starts, then pool jobs that may still
  // touch files are waited for, then the server stops, and only then is the folder removed.
  ~UpdateHttpTest() override {
    updates.reset();
    QThreadPool::globalInstance()->waitForDone();
    plane.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path downloads() const { return folder / "Downloads"; }

  // What may still be written: the disk's own free space, or, with a
  // `limit`, what the files in the download folder and the temporary one
  // leave of it, as on a small disk that holds both. A file takes its room
  // while it is open, named or not.
  std::optional<std::uint64_t> room(const fs::path& where) const {
    // Without a limit, the answer is the real free space of the disk holding `where`.
    if (!limit) return freeSpace(where);
    // Keyed by inode, so a file found both by the walk and through an open descriptor counts once.
    // With the 2 MiB image and a limit of 2,621,440, a 2,097,152-byte partial file seen twice
    // still leaves 524,288.
    std::map<ino_t, std::uint64_t> held;
    const auto take = [&](const fs::path& file) {
      struct stat status {};
      // stat on a /proc/self/fd link follows it to the open file, so a removed but open file is
      // sized too. Directories and other non-regular entries are skipped.
      if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        held[status.st_ino] = std::uint64_t(status.st_size);
    };
    for (const fs::path& kept : {folder / "tmp", downloads()}) {
      if (!fs::exists(kept)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(kept)) take(entry.path());
      for (const auto& open : openUnder(kept)) take(open.first);
    }
    std::uint64_t used = 0;
    for (const auto& [inode, size] : held) used += size;
    // Clamped to zero once the files reach the limit, where the unsigned subtraction would wrap.
    return used < *limit ? *limit - used : 0;
  }
  // The name under which the model saves a version in the download folder.
  fs::path saved(const std::string& version) const { return downloads() / ("Bramblecot-" + version + ".tar.gz"); }

  // On timeout the expectation fails and a default Checked comes back, so the test can go on.
  Checked check(const std::string& running = "1.0") {
    std::optional<Checked> got;
    updates->check(running, [&](Checked c) { got = c; });
    EXPECT_TRUE(spinUntil([&] { return got.has_value(); }));
    return got.value_or(Checked{});
  }

  // Downloads and waits until the model is no longer busy.
  void download(Then then) {
    updates->download(then);
    // Right after the call the queued start has not run yet, and the idle fetch already can start.
    // Requiring a seen change keeps the wait from ending before the download began, so `seen`
    // should hold nothing from an earlier download when this is called.
    EXPECT_TRUE(spinUntil([&] { return updates->fetch().canStart() && !seen.empty(); }));
  }

  std::size_t imageRequests() const {
    std::size_t count = 0;
    // Counts entries of the server's request log whose path is the image path. Manifest requests
    // are not counted.
    for (const auto& entry : plane->requests()) count += entry["path"] == update_names::imagePath;
    return count;
  }

  fs::path folder;
  // Empty means the real disk. Set, it is the byte total the download and temporary folders may
  // hold together.
  std::optional<std::uint64_t> limit;
  std::unique_ptr<harness::PlaneProcess> plane;
  // Not owned: the model owns the network, and this pointer is replaced with each model.
  UpdateHttp* network = nullptr;
  std::unique_ptr<Updates> updates;
  Updates::Changed::Watch watching;
  std::vector<Fetch> seen;
  std::vector<Updates::Prepared> ready;
  std::vector<std::string> refused;
  std::vector<fs::path> revealed;
};

TEST_F(UpdateHttpTest, RequestsGoToTheOriginOverHttpsOnly) {
  // An address is the origin with the path appended unchanged.
  EXPECT_EQ(network->address(update_names::manifestPath), plane->origin() + std::string(update_names::manifestPath));
  // An origin that does not parse gives no address, so nothing can be requested.
  EXPECT_FALSE(UpdateHttp(PlaneEndpoint{"not an origin", std::nullopt}, "/tmp").address("/x").has_value());
  EXPECT_FALSE(UpdateHttp(PlaneEndpoint{"http://127.0.0.1", std::nullopt}, "/tmp").address("/x").has_value())
      << "an image is never fetched in the clear";
}

TEST_F(UpdateHttpTest, CheckTexts) {
  struct Case {
    std::vector<std::string> control;
    Checked want;
  };
  // The cases run in order on one server, each sending its control lines before its check. "offer
  // 1.0.0" and "offer 2.0-beta" decode and are answered current; every case after them fails. The
  // petabyte case decodes but is over the update size limit, so its words come from tooLarge.
  const std::vector<Case> cases{
      {{"offer 2.0"}, {Checked::Kind::newer, "2.0"}},
      {{"offer 1.0.0"}, {Checked::Kind::current, ""}},
      {{"offer 2.0-beta"}, {Checked::Kind::current, ""}},
      {{"offer 2.0", "status /download/Bramblecot-linux.json 404"}, {Checked::Kind::failed, "the server answered 404"}},
      {{"offer 2.0", "status /download/Bramblecot-linux.json 503"}, {Checked::Kind::failed, "the server answered 503"}},
      {{"offer 2.0", "malformed /download/Bramblecot-linux.json"},
       {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_lacking version"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_lacking bytes"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_lacking sha256"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_bytes -1"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", R"(offer_bytes "12")"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "endless /download/Bramblecot-linux.json"},
       {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "oversize /download/Bramblecot-linux.json"},
       {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "nested /download/Bramblecot-linux.json 200000"},
       {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_bytes 1000000000000000"}, {Checked::Kind::failed, Updates::tooLarge(1000000000000000)}},
  };
  for (const auto& c : cases) {
    for (const auto& line : c.control) plane->control(line);
    // The last control line names the failing case.
    EXPECT_EQ(check(), c.want) << c.control.back();
  }
  // A failed check keeps the manifest of the last good one.
  EXPECT_EQ(updates->latest()->version, "2.0-beta");
}

TEST_F(UpdateHttpTest, AManifestThatNeverEndsIsCutOffAtItsDeadline) {
  // The whole request gets 1.5 s. The manifest body trickles without end, so only this deadline
  // ends the check.
  model(Updates::Installer{}, std::chrono::milliseconds(1'500));
  plane->control("offer 2.0");
  plane->control("drip /download/Bramblecot-linux.json");
  EXPECT_EQ(check(), (Checked{Checked::Kind::failed, std::string(UpdateHttp::tooSlow)}));
}

// A server that answers "HTTP/1.1 200 OK" and then header lines without
// end: the check fails with words that say so, cut at the header's size
// when the lines pour in, at the header's own deadline when they trickle
// (the whole request's is far off), and memory stays flat.
TEST_F(UpdateHttpTest, AManifestWhoseHeaderNeverEndsIsRefusedWithWords) {
  struct Case {
    const char* fault;
    std::chrono::milliseconds headDeadline;
    std::string words;
  };
  // The flood needs no special deadline because the header-size cap stops it first. The drip never
  // reaches the cap, so its header deadline is cut to 1.5 s while the whole request keeps
  // planeDeadline.
  const Case cases[] = {
      {"endless", httpsHeadDeadline, HttpsClient::headTooLarge(httpsHeadCap)},
      {"drip", std::chrono::milliseconds(1'500), std::string(HttpsClient::headLate)},
  };
  // Resident memory is measured around both cases. Growth below 64 MiB (64 << 20 bytes) counts as
  // flat.
  const auto before = harness::residentBytes();
  ASSERT_TRUE(before);
  for (const Case& c : cases) {
    // Each case needs a server that misbehaves from its first response, so a new server process is
    // started and the model is rebuilt over it.
    plane = std::make_unique<harness::PlaneProcess>(harness::PlaneProcessOptions{.hostileHead = c.fault});
    model(Updates::Installer{}, planeDeadline, c.headDeadline);
    EXPECT_EQ(check(), (Checked{Checked::Kind::failed, c.words})) << c.fault;
    // A single request: a failed check is not retried.
    EXPECT_EQ(plane->requests().size(), 1u) << c.fault;
  }
  const auto after = harness::residentBytes();
  ASSERT_TRUE(after);
  EXPECT_LT(*after, *before + (64u << 20)) << "memory stays flat";
}

TEST_F(UpdateHttpTest, AnImagePastItsSizeStopsAtOnceWithoutFillingMemoryOrDisk) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  // The client stops as soon as more than the manifest's size has arrived, so the message reads
  // "more than 300000", not an exact count.
  const std::string why = Updates::cannotMatch("more than " + std::to_string(image.size()), image.size());
  const auto before = harness::residentBytes();
  ASSERT_TRUE(before);
  for (const char* fault : {"endless", "oversize"}) {
    seen.clear();
    refused.clear();
    // Both attempts: a size mismatch is tried once more.
    plane->control(std::string(fault) + " " + std::string(update_names::imagePath) + " 2");
    download(Then::install);
    EXPECT_EQ(seen, (std::vector<Fetch>{Fetch::downloading(1), Fetch::failed(why + "; trying again"),
                                        Fetch::downloading(2), Fetch::failed(why)}))
        << fault;
    EXPECT_EQ(refused, std::vector<std::string>{why}) << fault;
    // Polled until the temporary folder is empty. The image is not saved either.
    EXPECT_TRUE(spinUntil([&] { return fs::is_empty(folder / "tmp"); })) << fault << ": no temporary file remains";
    EXPECT_FALSE(fs::exists(saved("2.0"))) << fault;
  }
  EXPECT_EQ(imageRequests(), 4u);
  const auto after = harness::residentBytes();
  ASSERT_TRUE(after);
  EXPECT_LT(*after, *before + (64u << 20)) << "memory stays flat";
}

// A port on this machine that nothing listens on.
int closedPort() {
  // sin_port is zero from value-initialisation, so bind lets the kernel pick a free loopback port.
  // getsockname reads which port it picked, and closing the socket leaves nothing listening there.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no port");
  ::close(fd);
  // ntohs turns the port from network byte order into a host number.
  return ntohs(address.sin_port);
}

// A download that fails lets go of its temporary file before it answers,
// closed and removed: the answer may start the next attempt at once.
TEST_F(UpdateHttpTest, AFailedDownloadLetsGoOfItsFileBeforeItAnswers) {
  const std::uint64_t size = image.size();
  const std::string past = Updates::cannotMatch("more than " + std::to_string(size), size);
  const QString temporary = QString::fromStdString((folder / "tmp").string());
  // Calls the network directly, without the model, so the reply callback can inspect the temporary
  // folder at the moment the answer arrives.
  UpdateHttp unreachable(PlaneEndpoint{"https://127.0.0.1:" + std::to_string(closedPort()), plane->caPath().string()},
                         temporary);
  // Servers whose header never ends: pouring in, and trickling.
  harness::PlaneProcess flooding({.hostileHead = "endless"});
  harness::PlaneProcess dripping({.hostileHead = "drip"});
  UpdateHttp flooded(PlaneEndpoint{flooding.origin(), flooding.caPath().string()}, temporary);
  // Only this server needs a short header deadline. Its header trickles, while the flooding one is
  // stopped by the size cap.
  UpdateHttp dripped(PlaneEndpoint{dripping.origin(), dripping.caPath().string()}, temporary, planeDeadline,
                     std::chrono::milliseconds(1'500));
  struct Case {
    std::string what;
    std::string fault;  // for the plane, before the download
    UpdateHttp* over;
    std::string why;  // empty: the client's words, whatever they are
  };
  // A wrong size from the server ("image_fault size") is reported in the same words as an image
  // that runs past its size.
  const Case cases[] = {
      {"endless", "endless " + std::string(update_names::imagePath), network, past},
      {"oversize", "oversize " + std::string(update_names::imagePath), network, past},
      {"wrong size", "image_fault size", network, past},
      {"no server", "", &unreachable, ""},
      {"a header without end", "", &flooded, HttpsClient::headTooLarge(httpsHeadCap)},
      {"a header that trickles", "", &dripped, std::string(HttpsClient::headLate)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults go to the fixture's own server; the cases over other servers need none.
    if (!c.fault.empty()) plane->control(c.fault);
    std::optional<Updates::Reply> answer;
    bool emptyThen = false;
    // Starts non-empty, so a callback that never ran cannot pass the empty-list check below.
    std::vector<std::string> openThen{"unasked"};
    ASSERT_TRUE(c.over->download(update_names::imagePath, size, [&](Updates::Reply reply) {
      // Recorded inside the callback rather than after the wait, since the answer itself may start
      // the next attempt.
      emptyThen = fs::is_empty(folder / "tmp");
      openThen.clear();
      for (const auto& open : openUnder(folder / "tmp")) openThen.push_back(open.second);
      answer = std::move(reply);
    }));
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    // A failed download carries no status, some non-empty words and no file.
    EXPECT_FALSE(answer->status);
    // For the unreachable server any words are accepted, as long as there are some.
    if (!c.why.empty()) {
      EXPECT_EQ(answer->error, c.why);
    }
    EXPECT_FALSE(answer->error.empty());
    EXPECT_TRUE(answer->file.empty());
    EXPECT_TRUE(emptyThen) << "the temporary file was still there when the answer came";
    EXPECT_EQ(openThen, std::vector<std::string>{}) << "the temporary file was still open when the answer came";
  }
}

// On a disk with room for the image and a quarter as much again, the one retry
// after a failed size or digest check has the room its first attempt took,
// as on a roomy disk: two image requests, and the answer is the checksum's
// reason, never "no room".
TEST_F(UpdateHttpTest, TheRetryHasTheRoomItsFirstAttemptTook) {
  // Two megabytes, many times what the client hands over in one piece, so
  // that an attempt cut short has written at least half of it.
  std::string large(std::size_t(2) << 20, '\0');
  // A 23-letter cycle over 2,097,152 bytes.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
  write(folder / "image.tar.gz", large);
  // 2,097,152 × 5 / 4 = 2,621,440, leaving 524,288 bytes above the image. If the first attempt's
  // file (at least 1,048,576 bytes) were still held when the retry asked for room, at most
  // 1,572,864 would remain, and the retry would be refused for lack of room.
  limit = large.size() * 5 / 4;
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  const std::uint64_t size = large.size();
  const std::string past = Updates::cannotMatch("more than " + std::to_string(size), size);
  struct Case {
    std::string fault;  // armed for both attempts
    std::string why;
    bool verified;  // the failure is the saved file's check
  };
  // The first three fail while downloading, before the file is checked. "short" sends one byte
  // less and "digest" sends the right size with wrong bytes, so these two pass through verifying
  // first.
  const Case cases[] = {
      {"endless " + std::string(update_names::imagePath), past, false},
      {"oversize " + std::string(update_names::imagePath), past, false},
      {"image_fault size", past, false},
      {"image_fault short", Updates::cannotMatch(std::to_string(size - 1), size), true},
      {"image_fault digest", "checksum did not match the manifest", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    seen.clear();
    refused.clear();
    const std::size_t before = imageRequests();
    plane->control(c.fault + " 2");
    download(Then::install);
    // Downloading, verifying if the check ran, the failure with "; trying again", then the same
    // steps again ending in the final failure.
    std::vector<Fetch> want{Fetch::downloading(1)};
    if (c.verified) want.push_back(Fetch::of(Kind::verifying));
    want.insert(want.end(), {Fetch::failed(c.why + "; trying again"), Fetch::downloading(2)});
    if (c.verified) want.push_back(Fetch::of(Kind::verifying));
    want.push_back(Fetch::failed(c.why));
    EXPECT_EQ(seen, want);
    // Counted as a difference because the server's log spans every case.
    EXPECT_EQ(imageRequests() - before, 2u);
    EXPECT_EQ(refused, std::vector<std::string>{c.why});
    EXPECT_TRUE(fs::is_empty(folder / "tmp"));
    EXPECT_FALSE(fs::exists(saved("2.0")));
  }
}

TEST_F(UpdateHttpTest, OpenReplacesAnEarlierFileAndShowsTheFolderOnly) {
  plane->control("offer 2.0");
  // The manifest's digest is sent in upper case. Verification ignores case, so the download still
  // succeeds.
  plane->control("offer_digest upper");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  fs::create_directories(downloads());
  // A file already at the save path is replaced by the new image.
  write(saved("2.0"), "an earlier download");
  download(Then::open);
  EXPECT_EQ(updates->fetch(), Fetch::opened(saved("2.0")));
  EXPECT_EQ(read(saved("2.0")), image);
  // Open reveals the saved file once, calls neither install hook and leaves no temporary file.
  EXPECT_EQ(revealed, (std::vector<fs::path>{saved("2.0")}));
  EXPECT_TRUE(ready.empty());
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(fs::is_empty(folder / "tmp"));
}

TEST_F(UpdateHttpTest, AWrongSizeOnceIsTriedAgain) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  // Without a count the fault applies to one request only, so the retry receives the whole image
  // and goes on to prepare.
  plane->control("image_fault short");
  download(Then::install);
  const std::string why = "checksum cannot match: " + std::to_string(image.size() - 1) +
                          " bytes arrived, the manifest says " + std::to_string(image.size());
  EXPECT_EQ(seen, (std::vector<Fetch>{Fetch::downloading(1), Fetch::of(Kind::verifying),
                                      Fetch::failed(why + "; trying again"), Fetch::downloading(2),
                                      Fetch::of(Kind::verifying), Fetch::of(Kind::preparing), Fetch::of(Kind::ready)}));
  // The fake prepare accepted the file, so the retry's bytes were the full image.
  EXPECT_EQ(ready, (std::vector<Updates::Prepared>{{"/apps/.Bramblecot.app.incoming", "/apps/Bramblecot.app", "2.0"}}));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(imageRequests(), 2u);
}

TEST_F(UpdateHttpTest, AWrongSizeTwiceFails) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  const std::string why = "checksum cannot match: " + std::to_string(image.size() - 1) +
                          " bytes arrived, the manifest says " + std::to_string(image.size());
  // Both ends fail alike, but only install reports through the refused hook.
  for (Then then : {Then::open, Then::install}) {
    seen.clear();
    plane->control("image_fault short 2");
    download(then);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Fetch::failed(why));
    EXPECT_EQ(refused, then == Then::install ? std::vector<std::string>{why} : std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(saved("2.0")));
  }
  EXPECT_EQ(imageRequests(), 4u);
}

TEST_F(UpdateHttpTest, AnImage404IsNotRetried) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  // A 404 is not a size or digest failure, so it gets no second attempt.
  plane->control(std::string("status ") + std::string(update_names::imagePath) + " 404");
  download(Then::install);
  EXPECT_EQ(updates->fetch(), Fetch::failed("the server answered 404"));
  EXPECT_EQ(refused, (std::vector<std::string>{"the server answered 404"}));
  EXPECT_EQ(imageRequests(), 1u);
  EXPECT_TRUE(fs::is_empty(folder / "tmp"));
}

TEST_F(UpdateHttpTest, HostileVersionsAreRefusedBeforeTheImageIsAsked) {
  const fs::path decoy = folder / "decoy.tar.gz";
  write(decoy, "the user's own file");
  // None of these offered versions is made only of dotted numbers.
  for (const char* offer :
       {"offer ../decoy", "offer ../../decoy", R"(offer "1\u0000/../../decoy")", "offer 1..2", R"(offer "2.0\n")"}) {
    plane->control(offer);
    check();
    // The check still stores the manifest; the refusal comes only when a download is asked for.
    ASSERT_TRUE(updates->latest().has_value()) << offer;
    refused.clear();
    updates->download(Then::install);
    ASSERT_TRUE(spinUntil([&] { return !refused.empty(); })) << offer;
    EXPECT_EQ(refused, (std::vector<std::string>{std::string(Updates::versionRefused)})) << offer;
  }
  // No image was ever requested, the file beside the folder is unchanged, and the download folder
  // was never made.
  EXPECT_EQ(imageRequests(), 0u);
  EXPECT_EQ(read(decoy), "the user's own file");
  EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(UpdateHttpTest, AFolderInTheWayIsKept) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  // A directory holding a user's file sits at the save path. Saving fails with words that say so,
  // the directory keeps its content, and the failure is not retried.
  fs::create_directories(saved("2.0"));
  write(saved("2.0") / "notes.txt", "mine");
  download(Then::install);
  ASSERT_EQ(updates->fetch().kind, Kind::failed);
  EXPECT_TRUE(updates->fetch().why.starts_with("could not save the image: ")) << updates->fetch().why;
  EXPECT_EQ(refused, (std::vector<std::string>{updates->fetch().why}));
  EXPECT_EQ(read(saved("2.0") / "notes.txt"), "mine");
  EXPECT_EQ(imageRequests(), 1u);
}

TEST_F(UpdateHttpTest, InstallEndsReadyWithThePreparedCopy) {
  // A real signed pair: the running copy at version 1.0 and a new one at 2.0, both signed with the
  // same key. The new one is packed as the image the server serves.
  installtest::Scratch scratch;
  const installtest::Key key = installtest::makeKey(scratch.path());
  fs::create_directories(scratch / "apps");
  fs::create_directories(scratch / "new");
  const fs::path target = installtest::makeApp(scratch / "apps", {.version = "1.0"});
  installtest::sign(target, key);
  const fs::path fresh = installtest::makeApp(scratch / "new", {.version = "2.0"});
  installtest::sign(fresh, key);
  installtest::pack({fresh}, folder / "image.tar.gz");

  // The real installer, with its cache in the scratch folder; only the three reads are replaced.
  Updates::Installer installer = Updates::installing(
      std::make_shared<const Install>(Install::system((scratch / "cache").string())));
  // This test runs outside any app folder: the running copy is the one made above.
  installer.target = [target] { return target.string(); };
  installer.bundleId = [] { return std::string(AppBundle::identifier); };
  installer.ownTeam = [key] { return std::optional<std::string>(key.team); };
  model(std::move(installer));

  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  download(Then::install);
  const fs::path incoming = scratch / "apps" / ".Bramblecot.app.incoming";
  EXPECT_EQ(updates->fetch(), Fetch::of(Kind::ready)) << updates->fetch().why;
  // The prepared copy sits beside the running one under a hidden name. The running copy is not
  // touched and still reads 1.0.
  EXPECT_EQ(ready, (std::vector<Updates::Prepared>{{incoming.string(), target.string(), "2.0"}}));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(AppBundle::read(incoming.string())->version, "2.0");
  EXPECT_EQ(AppBundle::read(target.string())->version, "1.0");
  // The verified image stays where it was saved.
  EXPECT_TRUE(fs::exists(saved("2.0")));
}

}  // namespace
