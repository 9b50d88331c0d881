#pragma once
// Replacing the running app in place with the new version from a verified
// update image, in two halves. `prepare`, on a worker thread while the app
// runs: unpack the image, find the app in it, check its version, its
// signature and that it runs here, and copy it under a hidden name beside
// the running copy. `handOver`, just before the app quits: a shell script
// that waits for the app's process to go, swaps the copies and opens the
// app again, putting the old copy back when the swap fails.
//
// Install keeps no state: what it knows lies on disk beside the target.
// Each platform step is a seam, so tests can force every refusal.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "settings-update/image_archive.hpp"

class Install {
 public:
  // A copy that passed every test, ready to be swapped in.
  struct Prepared {
    std::string incoming;  // the hidden copy beside the target
    std::string target;    // the running app's bundle
    std::string version;   // the version the new copy carries
    bool operator==(const Prepared&) const = default;
  };
  // Why an install cannot go ahead: a lower-case phrase without a full stop.
  struct Refusal {
    std::string why;
    bool operator==(const Refusal&) const = default;
  };

  // The reasons of `blocked`, whole sentences.
  static constexpr const char* notInstalled =
      "Bramblecot is not running from an installed copy, so there is no copy to replace.";
  static constexpr const char* translocated =
      "Bramblecot is running from where it was downloaded rather than from Applications, so there is no copy to "
      "replace.";
  static constexpr const char* onImage =
      "Bramblecot is running from its disk image rather than from Applications, so there is no copy to replace.";
  static constexpr const char* cannotReplaceIn = "This account can't replace Bramblecot in ";
  static constexpr const char* translocationMarker = "/AppTranslocation/";
  static constexpr const char* volumesPrefix = "/Volumes/";

  // The refusals of `prepare`, in the order they are tested.
  static constexpr const char* unopened = "the image could not be opened";
  static constexpr const char* notCarried = "the image does not carry this app";
  static constexpr const char* noVersion = "no version";
  static constexpr const char* unreadableSignature = "the new app's signature could not be read";
  static constexpr const char* unformed = "the signing requirement could not be formed";
  static constexpr const char* notOurs = "the new app is not signed by Bramblecot";
  static constexpr const char* refusedRun = "Gatekeeper refused the new app";
  static constexpr const char* notCopied = "the new app could not be copied into place";

  // The hand-over: `shell -c script scriptName pid target incoming program`.
  static constexpr const char* shell = "/bin/sh";
  static constexpr const char* scriptName = "bramblecot-install";
  // The script waits for the app to go, pausing 0.2 s between looks, and
  // gives up once it has paused more than `tries` times.
  static constexpr int waitTries = 600;
  static std::string swapScript(int tries);
  // The script as shipped.
  static const std::string script;

  // How long the new program may take over its check run, in seconds.
  static constexpr double checkLimit = 30.0;

  // The platform, one step each.
  struct Steps {
    // The running app's bundle, or none outside one.
    std::function<std::optional<std::string>()> running;
    // Whether this account may write the path.
    std::function<bool(const std::string& path)> writable;
    // Unpacks the image into a fresh private folder: that folder, or none
    // (nothing then remains of it).
    std::function<std::optional<std::string>(const std::string& image)> attach;
    // Removes what `attach` made.
    std::function<void(const std::string& folder)> detach;
    // Runs the app's program once in its check mode: whether it exited 0
    // within its bound.
    std::function<bool(const std::string& app)> assess;
    // Copies a folder recursively, keeping modes, links as links.
    std::function<bool(const std::string& from, const std::string& to)> copy;
    // Deletes whatever is at the path, never following a link.
    std::function<void(const std::string& path)> remove;
    // Starts a program with these arguments, detached and not waited for;
    // its process id, or -1.
    std::function<pid_t(const std::vector<std::string>& argv)> start;
  };

  // Linux's steps. `cache`: the folder that holds the private folders
  // (empty: "bramblecot/images" under the user's cache folder); `limit`:
  // the check run's bound in seconds.
  static Steps system(std::string cache = {}, double limit = checkLimit, ImageArchive::Limits limits = {});

  // `tries` other than the usual is for tests that make the app stay.
  explicit Install(Steps steps = system(), int tries = waitTries);

  // Why the running copy cannot be replaced in place (a whole sentence), or
  // none.
  std::optional<std::string> blocked() const;
  // The whole first half, on a worker thread: `image` is the verified
  // download, `version` the manifest's, `bundleId` the running app's
  // identifier, `team` its signing team (both empty when it has none), and
  // `target` the running app's bundle.
  std::expected<Prepared, Refusal> prepare(const std::string& image, const std::string& version,
                                           const std::string& bundleId, const std::string& team,
                                           const std::string& target) const;
  // `prepare` on a thread of its own, which touches nothing but its
  // arguments and a copy of the steps; `done` gets the result through
  // `post` (the main thread's queue).
  using Result = std::expected<Prepared, Refusal>;
  void prepareApart(std::string image, std::string version, std::string bundleId, std::string team, std::string target,
                    std::function<void(std::function<void()>)> post, std::function<void(Result)> done) const;
  // Deletes the hidden copy; a failure is not reported.
  void discard(const Prepared& prepared) const;
  // Starts the swap script for this process and returns at once; the
  // script's process id, or -1 (which the caller need not heed).
  pid_t handOver(const Prepared& prepared) const;
  // The same for the process `pid`.
  pid_t handOver(const Prepared& prepared, pid_t pid) const;

  // The signing team of the running app's own signature, or none.
  std::optional<std::string> ownTeam() const;
  // The running app's bundle, or none.
  std::optional<std::string> running() const { return steps_.running(); }

  // The hidden copy's path for a target: "." + its name + ".incoming" in
  // its folder.
  static std::string incomingFor(const std::string& target);
  // The signature check of the new app against the team; a reason, or none.
  static std::optional<std::string> signedByUs(const std::string& app, const std::string& team);

 private:
  std::expected<Prepared, Refusal> inspect(const std::string& folder, const std::string& version,
                                           const std::string& bundleId, const std::string& team,
                                           const std::string& target) const;

  Steps steps_;
  std::string script_;
};
