/*
 * Replaces a running app bundle by staging a checked copy beside it and leaving the swap to a
 * detached shell script. prepare attaches the image through the steps, and inspect finds the app
 * by its identifier, checks its version, signature and check run, and copies it to the hidden
 * incoming path; the attached folder is detached whatever the outcome. handOver later starts the
 * script with this process's id, and the script waits for that process to exit before moving the
 * copies. Every platform action goes through steps_.
 */
#include "settings-update/install.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

#include "settings-update/app_bundle.hpp"
#include "settings-update/bundle_signature.hpp"

namespace fs = std::filesystem;

// Every expansion is quoted, so paths with spaces hold. The last argument
// names the program to start from the target's Contents/MacOS folder.
std::string Install::swapScript(int tries) {
  // Arguments arrive as $1 to $4 because the caller passes the script name as $0. kill -0 only
  // tests that the process exists. With tries at 600, the loop gives up after its 601st pause,
  // about 120 seconds, and removes the staged copy.
  return "pid=$1; target=$2; incoming=$3; relaunch=$4\n"
         "n=0\n"
         "while kill -0 \"$pid\" 2>/dev/null; do\n"
         "    sleep 0.2; n=$((n + 1))\n"
         "    if [ \"$n\" -gt " +
         std::to_string(tries) +
         " ]; then rm -rf \"$incoming\"; exit 1; fi\n"
         "done\n"
         "old=\"$target.old.$$\"\n"
         "if mv \"$target\" \"$old\"; then\n"
         "    if mv \"$incoming\" \"$target\"; then\n"
         "        rm -rf \"$old\"\n"
         "    else\n"
         "        mv \"$old\" \"$target\"\n"
         "        rm -rf \"$incoming\"\n"
         "    fi\n"
         "else\n"
         "    rm -rf \"$incoming\"\n"
         "fi\n"
         "if [ -n \"$relaunch\" ]; then \"$target/Contents/MacOS/$relaunch\" >/dev/null 2>&1 & else open \"$target\"; "
         "fi";
}

// Built with the usual wait limit; each instance keeps its own script_, built from its own tries.
const std::string Install::script = swapScript(waitTries);

namespace {

// The path without trailing slashes, so its last component is the bundle's
// name.
fs::path trimmed(const std::string& path) {
  std::string out = path;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return fs::path(out);
}

}  // namespace

Install::Install(Steps steps, int tries) : steps_(std::move(steps)), script_(swapScript(tries)) {}

// The tests run in this order: no bundle, the translocation marker anywhere in the path, a path
// under /Volumes/, then write access to both the bundle and its folder. Example: an unwritable
// "/opt/apps/X.app" gives the cannot-replace sentence ending in "apps.".
std::optional<std::string> Install::blocked() const {
  const auto bundle = steps_.running();
  if (!bundle) return std::string(notInstalled);
  if (bundle->find(translocationMarker) != std::string::npos) return std::string(translocated);
  if (bundle->starts_with(volumesPrefix)) return std::string(onImage);
  const fs::path path = trimmed(*bundle);
  const fs::path folder = path.parent_path();
  if (steps_.writable(folder.string()) && steps_.writable(path.string())) return std::nullopt;
  return std::string(cannotReplaceIn) + folder.filename().string() + ".";
}

std::string Install::incomingFor(const std::string& target) {
  const fs::path path = trimmed(target);
  // Example: "/opt/apps/X.app/" gives "/opt/apps/.X.app.incoming", in the target's own folder, so
  // the script's mv stays within that folder.
  return (path.parent_path() / ("." + path.filename().string() + ".incoming")).string();
}

std::expected<Install::Prepared, Install::Refusal> Install::prepare(const std::string& image,
                                                                    const std::string& version,
                                                                    const std::string& bundleId,
                                                                    const std::string& team,
                                                                    const std::string& target) const {
  const auto folder = steps_.attach(image);
  if (!folder) return std::unexpected(Refusal{unopened});
  auto result = inspect(*folder, version, bundleId, team, target);
  // Detach runs whatever inspect answered. The staged copy lies outside the attached folder, so it
  // survives.
  steps_.detach(*folder);
  return result;
}

std::expected<Install::Prepared, Install::Refusal> Install::inspect(const std::string& folder,
                                                                    const std::string& version,
                                                                    const std::string& bundleId,
                                                                    const std::string& team,
                                                                    const std::string& target) const {
  // The top level in name order, so that of two apps the same one wins
  // every time; a listing that fails counts as empty.
  std::vector<fs::path> top;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    top.push_back(it->path());
  if (error) top.clear();
  std::sort(top.begin(), top.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  std::optional<std::string> app;
  std::optional<AppBundle::Info> info;
  for (const auto& entry : top) {
    if (entry.extension() != AppBundle::extension) continue;
    // symlink_status keeps a link named like an app from counting, even when it leads to a folder.
    if (!fs::is_directory(fs::symlink_status(entry, error))) continue;
    info = AppBundle::read(entry.string());
    // The first bundle in name order whose identifier matches wins; bundles that cannot be read
    // are passed over.
    if (info && info->identifier && *info->identifier == bundleId) {
      app = entry.string();
      break;
    }
  }
  if (!app) return std::unexpected(Refusal{notCarried});

  const std::string found = info->version.value_or(noVersion);
  // Example: a bundle with no version, asked for 2.0, is refused with "the image carries no
  // version, not 2.0".
  if (!info->version || found != version) {
    return std::unexpected(Refusal{"the image carries " + found + ", not " + version});
  }
  if (auto reason = signedByUs(*app, team)) return std::unexpected(Refusal{std::move(*reason)});
  // The check run comes after the signature check, so a program that fails the signature is never
  // run.
  if (!steps_.assess(*app)) return std::unexpected(Refusal{refusedRun});

  const std::string incoming = incomingFor(target);
  // A leftover copy from an earlier attempt is cleared first, and a partial copy is cleared when
  // copying fails.
  steps_.remove(incoming);
  if (!steps_.copy(*app, incoming)) {
    steps_.remove(incoming);
    return std::unexpected(Refusal{notCopied});
  }
  // The target is stored trimmed, which is the form the script receives.
  return Prepared{incoming, trimmed(target).string(), version};
}

std::optional<std::string> Install::signedByUs(const std::string& app, const std::string& team) {
  const auto stored = BundleSignature::read(app);
  if (!stored) return std::string(unreadableSignature);
  // An empty team asks for a key with no name, which no key has.
  if (!team.empty() && !BundleSignature::formed(team)) return std::string(unformed);
  // The team match and signature verification are tested before the files are listed. Any failure
  // among them gives the same notOurs reason.
  if (team.empty() || BundleSignature::team(stored->key) != team ||
      !BundleSignature::verifies(stored->key, stored->signature, stored->files)) {
    return std::string(notOurs);
  }
  // The files as they stand must be exactly the ones signed: nothing
  // missing, extra or changed, and no link leaving the bundle.
  const auto listed = BundleSignature::list(app);
  if (!listed || *listed != stored->files) return std::string(notOurs);
  return std::nullopt;
}

void Install::prepareApart(std::string image, std::string version, std::string bundleId, std::string team,
                           std::string target, std::function<void(std::function<void()>)> post,
                           std::function<void(Result)> done) const {
  // The lambda copies *this, so the thread has its own steps and script and needs nothing from the
  // caller's object after it starts.
  std::thread([install = *this, image = std::move(image), version = std::move(version), bundleId = std::move(bundleId),
               team = std::move(team), target = std::move(target), post = std::move(post),
               done = std::move(done)]() mutable {
    auto result = install.prepare(image, version, bundleId, team, target);
    // The result goes through `post`, so `done` runs wherever post schedules it, not on this
    // thread.
    post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  }).detach();
}

void Install::discard(const Prepared& prepared) const { steps_.remove(prepared.incoming); }

pid_t Install::handOver(const Prepared& prepared) const { return handOver(prepared, ::getpid()); }

pid_t Install::handOver(const Prepared& prepared, pid_t pid) const {
  // Under sh -c, the word after the script becomes $0, so the pid, target, incoming path and
  // program name land in $1 to $4.
  return steps_.start({shell, "-c", script_, scriptName, std::to_string(pid), prepared.target, prepared.incoming,
                       AppBundle::programName});
}

std::optional<std::string> Install::ownTeam() const {
  const auto bundle = steps_.running();
  if (!bundle) return std::nullopt;
  return BundleSignature::teamOf(*bundle);
}
