// The self-update model end to end: Qt Network against the real
// control-plane test server, over TLS verified against a CA made for the
// run, into a temporary download folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QThreadPool>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the event loop until `done` holds; a guard against a hung exchange,
// not a wait on any timer of the code under test.
bool spinUntil(const std::function<bool()>& done) { return looptest::spinUntil(done, 30'000); }

const std::string image = [] {
  std::string bytes;
  for (int i = 0; i < 300'000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}();

class UpdateHttpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "update_http_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  UpdateHttpTest() {
    std::string pattern = (fs::temp_directory_path() / "update-http-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    fs::create_directories(folder / "tmp");
    write(folder / "image.tar.gz", image);
    plane = std::make_unique<harness::PlaneProcess>(harness::PlaneProcessOptions{
        .fixtureText = nlohmann::json{{"downloads", {{"image", (folder / "image.tar.gz").string()}}}}.dump()});
    Updates::Installer installer;
    installer.target = [] { return std::string("/apps/Bramblecot.app"); };
    installer.bundleId = [] { return std::string("io.quillfern.bramblecot.menubar"); };
    installer.ownTeam = [] { return std::optional<std::string>("team"); };
    installer.prepare = [](const fs::path& file, const std::string& version, const std::string&, const std::string&,
                           const std::string& target) -> std::expected<Updates::Prepared, std::string> {
      if (read(file) != image) return std::unexpected(std::string("not the image"));
      return Updates::Prepared{"/apps/.Bramblecot.app.incoming", target, version};
    };
    model(std::move(installer));
  }

  // The model over the test server, with `installer`.
  void model(Updates::Installer installer, std::chrono::milliseconds deadline = planeDeadline) {
    updates.reset();
    auto http = std::make_unique<UpdateHttp>(PlaneEndpoint{plane->origin(), plane->caPath().string()},
                                             QString::fromStdString((folder / "tmp").string()), deadline);
    network = http.get();
    updates = std::make_unique<Updates>(
        std::move(http), std::move(installer),
        Updates::Desktop{[this] { return downloads(); }, [this](const fs::path& p) { revealed.push_back(p); },
                         freeSpace},
        [](seams::Job job) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection); },
        [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
    updates->setInstallReady([this](const Updates::Prepared& p) { ready.push_back(p); });
    updates->setInstallRefused([this](const std::string& why) { refused.push_back(why); });
    watching = updates->watch([this](Updates::Field field) {
      if (field == Updates::Field::fetch) seen.push_back(updates->fetch());
    });
  }

  ~UpdateHttpTest() override {
    updates.reset();
    QThreadPool::globalInstance()->waitForDone();
    plane.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path downloads() const { return folder / "Downloads"; }
  fs::path saved(const std::string& version) const { return downloads() / ("Bramblecot-" + version + ".tar.gz"); }

  Checked check(const std::string& running = "1.0") {
    std::optional<Checked> got;
    updates->check(running, [&](Checked c) { got = c; });
    EXPECT_TRUE(spinUntil([&] { return got.has_value(); }));
    return got.value_or(Checked{});
  }

  // Downloads and waits until the model is no longer busy.
  void download(Then then) {
    updates->download(then);
    EXPECT_TRUE(spinUntil([&] { return updates->fetch().canStart() && !seen.empty(); }));
  }

  std::size_t imageRequests() const {
    std::size_t count = 0;
    for (const auto& entry : plane->requests()) count += entry["path"] == update_names::imagePath;
    return count;
  }

  fs::path folder;
  std::unique_ptr<harness::PlaneProcess> plane;
  UpdateHttp* network = nullptr;
  std::unique_ptr<Updates> updates;
  Updates::Changed::Watch watching;
  std::vector<Fetch> seen;
  std::vector<Updates::Prepared> ready;
  std::vector<std::string> refused;
  std::vector<fs::path> revealed;
};

TEST_F(UpdateHttpTest, RequestsAreBuiltFromTheNetworkEveryTime) {
  const auto request = network->request(update_names::manifestPath);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->url().toString().toStdString(), plane->origin() + std::string(update_names::manifestPath));
  EXPECT_EQ(request->transferTimeout(), 15'000);
  EXPECT_EQ(request->attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), QNetworkRequest::AlwaysNetwork);
  EXPECT_EQ(network->manager().cache(), nullptr);
  EXPECT_EQ(request->sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
  EXPECT_FALSE(UpdateHttp(PlaneEndpoint{"not an origin", std::nullopt}, "/tmp").request("/x").has_value());
  EXPECT_FALSE(UpdateHttp(PlaneEndpoint{"http://127.0.0.1", std::nullopt}, "/tmp").request("/x").has_value())
      << "an image is never fetched in the clear";
}

TEST_F(UpdateHttpTest, CheckTexts) {
  struct Case {
    std::vector<std::string> control;
    Checked want;
  };
  const std::vector<Case> cases{
      {{"offer 2.0"}, {Checked::Kind::newer, "2.0"}},
      {{"offer 1.0.0"}, {Checked::Kind::current, ""}},
      {{"offer 2.0-beta"}, {Checked::Kind::current, ""}},
      {{"offer 2.0", "status /download/Bramblecot-linux.json 404"}, {Checked::Kind::failed, "the server answered 404"}},
      {{"offer 2.0", "status /download/Bramblecot-linux.json 503"}, {Checked::Kind::failed, "the server answered 503"}},
      {{"offer 2.0", "malformed /download/Bramblecot-linux.json"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_lacking version"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_lacking bytes"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_lacking sha256"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_bytes -1"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", R"(offer_bytes "12")"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "endless /download/Bramblecot-linux.json"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "oversize /download/Bramblecot-linux.json"}, {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "nested /download/Bramblecot-linux.json 200000"},
       {Checked::Kind::failed, "the answer could not be read"}},
      {{"offer 2.0", "offer_bytes 1000000000000000"},
       {Checked::Kind::failed, Updates::tooLarge(1000000000000000)}},
  };
  for (const auto& c : cases) {
    for (const auto& line : c.control) plane->control(line);
    EXPECT_EQ(check(), c.want) << c.control.back();
  }
  // A failed check keeps the manifest of the last good one.
  EXPECT_EQ(updates->latest()->version, "2.0-beta");
}

TEST_F(UpdateHttpTest, AManifestThatNeverEndsIsCutOffAtItsDeadline) {
  model(Updates::Installer{}, std::chrono::milliseconds(1'500));
  plane->control("offer 2.0");
  plane->control("drip /download/Bramblecot-linux.json");
  EXPECT_EQ(check(), (Checked{Checked::Kind::failed, std::string(UpdateHttp::tooSlow)}));
}

TEST_F(UpdateHttpTest, AnImagePastItsSizeStopsAtOnceWithoutFillingMemoryOrDisk) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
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
    EXPECT_TRUE(spinUntil([&] { return fs::is_empty(folder / "tmp"); })) << fault << ": no temporary file remains";
    EXPECT_FALSE(fs::exists(saved("2.0"))) << fault;
  }
  EXPECT_EQ(imageRequests(), 4u);
  const auto after = harness::residentBytes();
  ASSERT_TRUE(after);
  EXPECT_LT(*after, *before + (64u << 20)) << "memory stays flat";
}

TEST_F(UpdateHttpTest, OpenReplacesAnEarlierFileAndShowsTheFolderOnly) {
  plane->control("offer 2.0");
  plane->control("offer_digest upper");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  fs::create_directories(downloads());
  write(saved("2.0"), "an earlier download");
  download(Then::open);
  EXPECT_EQ(updates->fetch(), Fetch::opened(saved("2.0")));
  EXPECT_EQ(read(saved("2.0")), image);
  EXPECT_EQ(revealed, (std::vector<fs::path>{saved("2.0")}));
  EXPECT_TRUE(ready.empty());
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(fs::is_empty(folder / "tmp"));
}

TEST_F(UpdateHttpTest, AWrongSizeOnceIsTriedAgain) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  plane->control("image_fault short");
  download(Then::install);
  const std::string why = "checksum cannot match: " + std::to_string(image.size() - 1) +
                          " bytes arrived, the manifest says " + std::to_string(image.size());
  EXPECT_EQ(seen, (std::vector<Fetch>{Fetch::downloading(1), Fetch::of(Kind::verifying),
                                      Fetch::failed(why + "; trying again"), Fetch::downloading(2),
                                      Fetch::of(Kind::verifying), Fetch::of(Kind::preparing), Fetch::of(Kind::ready)}));
  EXPECT_EQ(ready, (std::vector<Updates::Prepared>{{"/apps/.Bramblecot.app.incoming", "/apps/Bramblecot.app", "2.0"}}));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(imageRequests(), 2u);
}

TEST_F(UpdateHttpTest, AWrongSizeTwiceFails) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
  const std::string why = "checksum cannot match: " + std::to_string(image.size() - 1) +
                          " bytes arrived, the manifest says " + std::to_string(image.size());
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
  for (const char* offer : {"offer ../decoy", "offer ../../decoy", R"(offer "1\u0000/../../decoy")", "offer 1..2",
                            R"(offer "2.0\n")"}) {
    plane->control(offer);
    check();
    ASSERT_TRUE(updates->latest().has_value()) << offer;
    refused.clear();
    updates->download(Then::install);
    ASSERT_TRUE(spinUntil([&] { return !refused.empty(); })) << offer;
    EXPECT_EQ(refused, (std::vector<std::string>{std::string(Updates::versionRefused)})) << offer;
  }
  EXPECT_EQ(imageRequests(), 0u);
  EXPECT_EQ(read(decoy), "the user's own file");
  EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(UpdateHttpTest, AFolderInTheWayIsKept) {
  plane->control("offer 2.0");
  ASSERT_EQ(check().kind, Checked::Kind::newer);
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
  installtest::Scratch scratch;
  const installtest::Key key = installtest::makeKey(scratch.path());
  fs::create_directories(scratch / "apps");
  fs::create_directories(scratch / "new");
  const fs::path target = installtest::makeApp(scratch / "apps", {.version = "1.0"});
  installtest::sign(target, key);
  const fs::path fresh = installtest::makeApp(scratch / "new", {.version = "2.0"});
  installtest::sign(fresh, key);
  installtest::pack({fresh}, folder / "image.tar.gz");

  Updates::Installer installer = Updates::installing(std::make_shared<const Install>(Install::system((scratch / "cache").string())));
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
  EXPECT_EQ(ready, (std::vector<Updates::Prepared>{{incoming.string(), target.string(), "2.0"}}));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(AppBundle::read(incoming.string())->version, "2.0");
  EXPECT_EQ(AppBundle::read(target.string())->version, "1.0");
  // The verified image stays where it was saved.
  EXPECT_TRUE(fs::exists(saved("2.0")));
}

}  // namespace
