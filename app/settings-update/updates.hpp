#pragma once
// The self-update model: reads the control plane's update manifest, decides
// whether its version is newer than the running one, downloads the image
// into the user's download folder, checks its size and SHA-256 digest, and
// then either shows it to the user or hands it to the in-place installer.
//
// It holds no timer and never checks on its own; the shell starts
// everything. Every member is called on the main thread, and every answer
// comes back there through the main executor. The digest check and the
// installer's preparation run on the background seam and touch no state of
// the model: they get the saved file, the manifest and the values read on
// the main thread beforehand.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "observers/observers.hpp"
#include "observers/lifetime.hpp"
#include "seams/seams.hpp"
#include "settings-update/install.hpp"

class Updates {
 public:
  // The update manifest. Compares by value.
  struct Manifest {
    std::string version;
    std::uint64_t bytes = 0;
    std::string sha256;
    bool operator==(const Manifest&) const = default;
    // A JSON object with "version" (text), "bytes" (an unsigned 64-bit
    // whole number) and "sha256" (text); other keys are ignored. None for
    // anything else.
    static std::optional<Manifest> decode(std::string_view body);
  };

  // Where the download stands. Compares by value.
  struct Fetch {
    enum class Kind { downloading, opened, failed, idle, verifying, preparing, ready };
    Kind kind = Kind::idle;
    int attempt = 0;             // downloading: 1, or 2 for the one retry
    std::filesystem::path file;  // opened: the saved image
    std::string why;             // failed: the reason
    bool operator==(const Fetch&) const = default;

    static Fetch downloading(int attempt) { return {Kind::downloading, attempt, {}, {}}; }
    static Fetch opened(std::filesystem::path file) { return {Kind::opened, 0, std::move(file), {}}; }
    static Fetch failed(std::string why) { return {Kind::failed, 0, {}, std::move(why)}; }
    static Fetch of(Kind kind) { return {kind, 0, {}, {}}; }
    // A new download may start: not while one is downloading, verifying or
    // preparing.
    bool canStart() const;
  };

  // The answer of a check: a newer version (`words` is it), a failure
  // (`words` say why) or the running version is the newest.
  struct Checked {
    enum class Kind { newer, failed, current };
    Kind kind = Kind::current;
    std::string words;
    bool operator==(const Checked&) const = default;
  };

  enum class Then { open, install };

  // A verified copy of a new version, ready to swap in.
  using Prepared = Install::Prepared;

  // What the control plane answered one request.
  struct Reply {
    std::optional<int> status;   // the HTTP status, when one came
    std::string error;           // without a status: why (empty: no answer at all)
    std::string body;            // a plain request: the answer's body
    std::filesystem::path file;  // a download with a status: the temporary file holding the body, now the caller's
  };

  // HTTP to the control plane's origin. Each call answers `done` once,
  // later, on the main thread; false (and `done` never runs) when origin +
  // `path` is no address.
  class Network {
   public:
    virtual ~Network() = default;
    virtual bool get(std::string_view path, std::function<void(Reply)> done) = 0;
    // The body streams into a fresh temporary file, never into memory; a
    // download without a status leaves no file behind. More than `most`
    // bytes stop the transfer at once and fail it with `cannotMatch`.
    virtual bool download(std::string_view path, std::uint64_t most, std::function<void(Reply)> done) = 0;
  };

  // The in-place installer. The first three are asked on the main thread;
  // `prepare` runs on the background seam with their answers.
  struct Installer {
    std::function<std::string()> target;                  // the running app's bundle
    std::function<std::string()> bundleId;                // empty when it has none
    std::function<std::optional<std::string>()> ownTeam;  // the running app's signing team
    // The image, the version, the bundle id, the team, the target: the
    // prepared copy, or the reason of a refusal.
    std::function<std::expected<Prepared, std::string>(const std::filesystem::path&, const std::string&,
                                                       const std::string&, const std::string&, const std::string&)>
        prepare;
  };

  // The running app's bundle, its identifier and team as `install` reads
  // them, and its `prepare`; a refusal's reason is its `why`. The app
  // shares `install` with what hands the prepared copy over.
  static Installer installing(std::shared_ptr<const Install> install);

  // The desktop: where downloads go, showing a saved file's folder, and
  // the bytes this user may still write in a folder (none when that cannot
  // be told).
  struct Desktop {
    std::function<std::filesystem::path()> downloads;
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> room;
  };

  // Runs a job on a thread other than the main one.
  using Background = std::function<void(std::function<void()>)>;

  static constexpr std::size_t readSize = 0x100000;  // bytes per digest read
  // The most a manifest may give as the image's size: what the installer
  // lets an image unpack to. A gzip-compressed tar is no larger than the
  // files it holds but for its headers, and an app image is a small part
  // of this; a manifest past it is refused before anything is fetched.
  static constexpr std::uint64_t largestImage = ImageLimits{}.bytes;
  // Why a version cannot name a saved file.
  static constexpr std::string_view versionRefused = "the manifest's version is not dot-separated numbers";

  Updates(std::unique_ptr<Network> network, Installer installer, Desktop desktop, seams::Executor main,
          Background background);
  ~Updates();
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // Called on the main thread when an install has been prepared, or with
  // the reason when an install cannot go ahead. Setting either tells
  // observers.
  void setInstallReady(std::function<void(const Prepared&)> hook);
  void setInstallRefused(std::function<void(const std::string&)> hook);
  const std::function<void(const Prepared&)>& installReady() const { return installReady_; }
  const std::function<void(const std::string&)>& installRefused() const { return installRefused_; }

  // The manifest of the last successful check.
  const std::optional<Manifest>& latest() const { return latest_; }
  const Fetch& fetch() const { return fetch_; }
  bool checking() const { return checking_; }

  // Reads the manifest and stores it in `latest`; `done` runs later on the
  // main thread with the answer. One check at a time.
  void check(std::string running, std::function<void(Checked)> done);

  // Whether `version` is newer than `than`: each read as dot-separated
  // unsigned 64-bit numbers after trimming spaces and tabs (not line
  // breaks) at both ends, empty parts dropped, a missing part counting as
  // 0. Either unreadable: false.
  static bool newer(std::string_view version, std::string_view than);
  // The version of `latest` when it is newer than `version`; cached state only.
  std::optional<std::string> newerThan(std::string_view version) const;

  // Downloads `latest`'s image and then shows or installs it; does nothing
  // while a download is under way or about to start, or without a manifest.
  void download(Then then);
  // As `download`, but with no manifest known yet (the newer version came
  // from elsewhere, such as the control plane's answers) it checks for one
  // first against `running`, and downloads when that finds a newer one; a
  // failed check leaves `fetch` failed with its words.
  void downloadNewest(std::string running, Then then);
  // Back to idle, so that a new download can start.
  void setAside();

  // Whether `version` is runs of ASCII digits joined by single dots, at most
  // 64 characters: the only versions that may name a saved file.
  static bool namesFile(std::string_view version);
  // Moves the downloaded `temporary` file to its place in `folder` (made
  // when missing), replacing a file or link there but nothing else: the
  // saved file, or why not.
  static std::expected<std::filesystem::path, std::string> keep(const std::filesystem::path& temporary,
                                                                const Manifest& manifest,
                                                                const std::filesystem::path& folder);
  // Why a manifest giving the image as `bytes` is refused (past
  // `largestImage`), and why a download of that many is not started where
  // only `free` bytes may be written.
  static std::string tooLarge(std::uint64_t bytes);
  static std::string noRoom(std::uint64_t bytes, std::uint64_t free);
  // Why `arrived` bytes (a count, or words such as "more than 10") cannot
  // be the image whose size the manifest gives as `bytes`.
  static std::string cannotMatch(std::string_view arrived, std::uint64_t bytes);
  // Checks the saved file's size and SHA-256 digest against the manifest,
  // reading it in `readSize` pieces: nothing, or why not.
  static std::optional<std::string> verify(const std::filesystem::path& file, const Manifest& manifest);

  enum class Field { installReady, installRefused, latest, fetch, checking };
  using Changed = Observers<Field>;
  // Told after each change of the field it names, while the watch is held.
  [[nodiscard]] Changed::Watch watch(std::function<void(Field)> told) { return changed_.watch(std::move(told)); }

 private:
  void start(Manifest manifest, int attempt, Then then);
  void downloaded(Manifest manifest, int attempt, Then then, Reply reply);
  void verified(Manifest manifest, int attempt, Then then, std::expected<std::filesystem::path, std::string> saved);
  void prepared(std::expected<Prepared, std::string> result);
  void failed(const Manifest& manifest, int attempt, Then then, const std::string& why);
  // Runs `job` later on the main thread unless this model is gone by then.
  void later(std::function<void()> job);
  template <class T>
  void change(T& field, T value, Field which);
  void tell(Field which);

  std::unique_ptr<Network> network_;
  Installer installer_;
  Desktop desktop_;
  seams::Executor main_;
  Background background_;

  std::function<void(const Prepared&)> installReady_ = [](const Prepared&) {};
  std::function<void(const std::string&)> installRefused_ = [](const std::string&) {};
  std::optional<Manifest> latest_;
  Fetch fetch_;
  bool checking_ = false;
  // A download was asked for and its first attempt has not run yet.
  bool starting_ = false;

  Changed changed_;
  // Replies and background results that come back after the model is gone
  // are dropped (see weakly).
  Lifetime alive_;
};
