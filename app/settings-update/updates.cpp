/*
 * Drives a self-update from check to install: `check` fetches and decodes the manifest into
 * `latest_`, and `download` or `downloadNewest` then runs `start`, `downloaded`, `verified` and
 * `prepared` in that order, each stage moving `fetch_` on and telling observers through `change`.
 * Network replies and background results come back as jobs wrapped by `weakly` over `alive_`, so
 * none of them reaches a model that is gone. `failed` ends any stage, and retries once when the
 * reason starts with "checksum". The digest check and `prepare` run off the main thread and get
 * copies of everything they need.
 */
#include "settings-update/updates.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "account/plane_json.hpp"
#include "settings-update/app_bundle.hpp"
#include "settings-update/update_names.hpp"
#include "observers/weakly.hpp"

namespace fs = std::filesystem;

namespace {

// The cap `namesFile` puts on a version's length, so that no saved file's name can grow past it.
constexpr std::size_t longestVersion = 64;

// The code points that count as white space inside a line: the tab and
// Unicode's space separators (general category Zs), in UTF-8.
constexpr std::array<std::string_view, 18> lineSpaces{
    "\t",           " ",
    "\xC2\xA0",     "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xAF",
    "\xE2\x81\x9F", "\xE3\x80\x80",
};
// Line breaks: LF, VT, FF, CR, NEL and the line and paragraph separators.
constexpr std::array<std::string_view, 7> lineBreaks{
    "\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9",
};

// One pass over `set`: each mark comes off the start and off the end at most once, and the answer
// is whether anything came off, so callers loop until a pass removes nothing.
template <std::size_t N>
bool trimOne(std::string_view& text, const std::array<std::string_view, N>& set) {
  bool trimmed = false;
  for (std::string_view mark : set) {
    if (text.starts_with(mark)) {
      text.remove_prefix(mark.size());
      trimmed = true;
    }
    if (text.ends_with(mark)) {
      text.remove_suffix(mark.size());
      trimmed = true;
    }
  }
  return trimmed;
}

// Spaces and tabs trimmed at both ends; a line break stays, and with it
// whatever it holds in.
std::string_view trimLineSpace(std::string_view text) {
  // An empty view stops the loop at once, so a text made only of spaces ends as an empty view.
  while (!text.empty() && trimOne(text, lineSpaces)) {
  }
  return text;
}

// Like `trimLineSpace`, but line breaks come off too; only the manifest's digest text is trimmed
// this way, so a trailing newline there does not spoil the comparison.
std::string_view trimSpaceAndBreaks(std::string_view text) {
  while (!text.empty() && (trimOne(text, lineSpaces) || trimOne(text, lineBreaks))) {
  }
  return text;
}

// A decimal unsigned 64-bit number, a leading "+" allowed.
std::optional<std::uint64_t> number(std::string_view part) {
  // `from_chars` takes no sign for an unsigned type, so the one "+" is taken off here; "+" alone
  // is then empty and refused, and "++1" still fails below.
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A part past the 64-bit range gives `result_out_of_range`, and trailing characters such as "3a"
  // leave `end` short; either makes the whole version unreadable.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Splits on dots and drops empty parts, so "1..2" reads as {1, 2} and an empty or all-space
// version reads as no numbers at all, which `newer` treats as zeros.
std::optional<std::vector<std::uint64_t>> numbersOf(std::string_view version) {
  version = trimLineSpace(version);
  std::vector<std::uint64_t> numbers;
  while (!version.empty()) {
    const std::size_t dot = version.find('.');
    const std::string_view part = version.substr(0, dot);
    if (!part.empty()) {
      const auto value = number(part);
      if (!value) return std::nullopt;
      numbers.push_back(*value);
    }
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return numbers;
}

// Two lowercase digits per byte, high nibble first: a byte 0xA5 gives "a5". `verify` lowers the
// manifest's text to match.
std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

std::string serverAnswered(int status) { return "the server answered " + std::to_string(status); }

// Why a reply is no success, or nothing when it came with status 200.
std::optional<std::string> refusal(const Updates::Reply& reply) {
  // No status means the request never got an answer; its own error is used when there is one. A
  // 404 gives "the server answered 404".
  if (!reply.status) return reply.error.empty() ? std::string("no answer") : reply.error;
  if (*reply.status != 200) return serverAnswered(*reply.status);
  return std::nullopt;
}

}  // namespace

bool Updates::Fetch::canStart() const {
  switch (kind) {
    case Kind::opened:
    case Kind::failed:
    case Kind::idle:
    case Kind::ready: return true;
    case Kind::downloading:
    case Kind::verifying:
    case Kind::preparing: return false;
  }
  // Reached only for a value outside the enumerators, and then no new download starts.
  return false;
}

std::optional<Updates::Manifest> Updates::Manifest::decode(std::string_view body) {
  const nlohmann::json json = planeJson(body);
  // Anything that does not decode to a JSON object, such as an array or plain text, is no
  // manifest.
  if (!json.is_object()) return std::nullopt;
  const auto version = json.find("version");
  const auto bytes = json.find("bytes");
  const auto sha256 = json.find("sha256");
  if (version == json.end() || !version->is_string()) return std::nullopt;
  // A negative or fractional "bytes" is no unsigned number and is refused here, so a size is never
  // a wrapped or rounded value.
  if (bytes == json.end() || !bytes->is_number_unsigned()) return std::nullopt;
  if (sha256 == json.end() || !sha256->is_string()) return std::nullopt;
  return Manifest{version->get<std::string>(), bytes->get<std::uint64_t>(), sha256->get<std::string>()};
}

// Each hook holds its own copy of `shared`, so the `Install` lives as long as the installer that
// uses it.
Updates::Installer Updates::installing(std::shared_ptr<const Install> shared) {
  Installer installer;
  installer.target = [shared] { return shared->running().value_or(std::string()); };
  installer.bundleId = [shared] {
    const auto bundle = shared->running();
    const auto info = bundle ? AppBundle::read(*bundle) : std::nullopt;
    // Empty when there is no running bundle, its bundle cannot be read, or it has no identifier;
    // `verified` passes that empty text on to `prepare` unchanged.
    return info && info->identifier ? *info->identifier : std::string();
  };
  installer.ownTeam = [shared] { return shared->ownTeam(); };
  // Install keeps no state and prepare touches only its arguments and the
  // steps, so the worker may share it.
  installer.prepare = [shared](const fs::path& image, const std::string& version, const std::string& bundleId,
                               const std::string& team,
                               const std::string& target) -> std::expected<Prepared, std::string> {
    auto prepared = shared->prepare(image.string(), version, bundleId, team, target);
    if (!prepared) return std::unexpected(prepared.error().why);
    return *prepared;
  };
  return installer;
}

Updates::Updates(std::unique_ptr<Network> network, Installer installer, Desktop desktop, seams::Executor main,
                 Background background)
    : network_(std::move(network)),
      installer_(std::move(installer)),
      desktop_(std::move(desktop)),
      main_(std::move(main)),
      background_(std::move(background)) {}

Updates::~Updates() = default;

void Updates::setInstallReady(std::function<void(const Prepared&)> hook) {
  installReady_ = std::move(hook);
  tell(Field::installReady);
}

void Updates::setInstallRefused(std::function<void(const std::string&)> hook) {
  installRefused_ = std::move(hook);
  tell(Field::installRefused);
}

// Even a job that could run at once goes through `main_`, so callers see their callback after the
// call that asked for it has returned.
void Updates::later(std::function<void()> job) { main_(weakly(alive_, std::move(job))); }

void Updates::check(std::string running, std::function<void(Checked)> done) {
  if (checking_) {
    // The refusal goes through `later` like every other answer, so `done` never runs inside
    // `check` itself.
    later([done = std::move(done)] { done({Checked::Kind::failed, "a check is already running"}); });
    return;
  }
  change(checking_, true, Field::checking);
  auto answer = [this, running = std::move(running), done](Reply reply) {
    // Cleared before `done` runs, so that `done` may start another check.
    change(checking_, false, Field::checking);
    if (const auto why = refusal(reply)) return done({Checked::Kind::failed, *why});
    auto manifest = Manifest::decode(reply.body);
    if (!manifest) return done({Checked::Kind::failed, "the answer could not be read"});
    // The download would stop only at this size, so a manifest that
    // overstates it could fill the disk.
    if (manifest->bytes > largestImage) return done({Checked::Kind::failed, tooLarge(manifest->bytes)});
    const bool isNewer = newer(manifest->version, running);
    std::string version = manifest->version;
    // The manifest is kept even when it is not newer, so `newerThan` and `download` can use it
    // later; a too-large or unreadable one leaves the earlier `latest_` in place.
    change(latest_, std::optional<Manifest>(std::move(*manifest)), Field::latest);
    done(isNewer ? Checked{Checked::Kind::newer, std::move(version)} : Checked{Checked::Kind::current, {}});
  };
  const bool sent = network_->get(update_names::manifestPath, weakly(alive_, std::move(answer)));
  if (!sent) {
    change(checking_, false, Field::checking);
    later([done = std::move(done)] { done({Checked::Kind::failed, "the address could not be formed"}); });
  }
}

// Compares part by part with missing parts as 0: "1.10" against "1.9" is {1,10} against {1,9}, and
// 10 > 9 gives true; "2" against "2.0.0" is equal all the way, so false.
bool Updates::newer(std::string_view version, std::string_view than) {
  const auto a = numbersOf(version);
  const auto b = numbersOf(than);
  if (!a || !b) return false;
  const std::size_t n = std::max(a->size(), b->size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < a->size() ? (*a)[i] : 0;
    const std::uint64_t y = i < b->size() ? (*b)[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::optional<std::string> Updates::newerThan(std::string_view version) const {
  if (latest_ && newer(latest_->version, version)) return latest_->version;
  return std::nullopt;
}

void Updates::download(Then then) {
  // Two asks in one turn of the main loop would otherwise both pass, and
  // two attempts would write and delete the same saved file.
  if (!fetch_.canStart() || starting_ || !latest_) return;
  // Set here and cleared only inside the deferred job, so a second `download` in the same turn
  // returns at the guard above.
  starting_ = true;
  // The manifest is copied now: a check that changes `latest_` before the job runs does not change
  // what this download fetches.
  later([this, manifest = *latest_, then] {
    starting_ = false;
    start(manifest, 1, then);
  });
}

void Updates::downloadNewest(std::string running, Then then) {
  // With a manifest known, or a download busy, this is just `download`, which itself does nothing
  // while busy. A check that finds the running version current changes nothing.
  if (latest_ || !fetch_.canStart()) return download(then);
  check(std::move(running), [this, then](Checked checked) {
    if (checked.kind == Checked::Kind::newer) return download(then);
    if (checked.kind == Checked::Kind::failed) change(fetch_, Fetch::failed(std::move(checked.words)), Field::fetch);
  });
}

void Updates::setAside() { change(fetch_, Fetch{}, Field::fetch); }

void Updates::start(Manifest manifest, int attempt, Then then) {
  // The version becomes part of a file name: nothing is sent or touched
  // for one that could name a file elsewhere.
  if (!namesFile(manifest.version)) return failed(manifest, attempt, then, std::string(versionRefused));
  // A download that cannot fit would fill the disk before it failed.
  if (desktop_.downloads && desktop_.room) {
    // Checked only when both hooks exist and `room` can tell; otherwise the download goes ahead
    // unchecked.
    const auto free = desktop_.room(desktop_.downloads());
    if (free && *free < manifest.bytes) return failed(manifest, attempt, then, noRoom(manifest.bytes, *free));
  }
  auto take = weakly(alive_, [this, manifest, attempt, then](Reply& reply) {
    downloaded(manifest, attempt, then, std::move(reply));
    // True only once the reply has gone to `downloaded`, which then owns the file; any other
    // answer leaves nobody to delete it but `answer`.
    return true;
  });
  auto answer = [take = std::move(take)](Reply reply) mutable {
    // A reply that comes after the model is gone still deletes the file it
    // brought.
    if (!take(reply) && !reply.file.empty()) {
      std::error_code ignored;
      fs::remove(reply.file, ignored);
    }
  };
  // The reply comes on a later turn, after `fetch` has moved.
  if (!network_->download(update_names::imagePath, manifest.bytes, std::move(answer))) {
    return failed(manifest, attempt, then, "the download address could not be formed");
  }
  // Set only once the request is out; a refused address goes to `failed` and never shows as
  // downloading.
  change(fetch_, Fetch::downloading(attempt), Field::fetch);
}

void Updates::downloaded(Manifest manifest, int attempt, Then then, Reply reply) {
  // A reply without status 200 gets no further: its temporary file, when one came, is deleted
  // before the failure is reported.
  if (auto why = refusal(reply)) {
    std::error_code ignored;
    if (!reply.file.empty()) fs::remove(reply.file, ignored);
    return failed(manifest, attempt, then, *why);
  }
  change(fetch_, Fetch::of(Fetch::Kind::verifying), Field::fetch);
  // The file is moved into the download folder before it is checked, so the check reads it where
  // it will stay; `keep` failing leaves the temporary file to delete here.
  auto saved = keep(reply.file, manifest, desktop_.downloads());
  if (!saved) {
    std::error_code ignored;
    fs::remove(reply.file, ignored);
    return failed(manifest, attempt, then, saved.error());
  }
  auto done = weakly(alive_, [this, manifest, attempt, then](std::expected<fs::path, std::string> result) {
    verified(manifest, attempt, then, std::move(result));
  });
  // The job gets its own copy of `main_` and of the manifest and touches nothing of the model;
  // only `done` reaches back, and `weakly` drops it when the model is gone.
  background_([main = main_, file = *saved, manifest, done = std::move(done)] {
    // Only a failed check deletes the saved file: it is not the image the
    // manifest names.
    std::expected<fs::path, std::string> result = file;
    if (auto why = verify(file, manifest)) {
      std::error_code ignored;
      fs::remove(file, ignored);
      result = std::unexpected(std::move(*why));
    }
    main([done, result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

void Updates::verified(Manifest manifest, int attempt, Then then, std::expected<fs::path, std::string> saved) {
  if (!saved) return failed(manifest, attempt, then, saved.error());
  // For `open`, the job ends at showing the saved file; the installer is never asked.
  if (then == Then::open) {
    if (desktop_.reveal) desktop_.reveal(*saved);
    change(fetch_, Fetch::opened(*saved), Field::fetch);
    return;
  }
  change(fetch_, Fetch::of(Fetch::Kind::preparing), Field::fetch);
  // Each installer value is read on the main thread before the background job; a missing hook
  // gives empty text, and a team of none also gives empty text.
  const std::string target = installer_.target ? installer_.target() : std::string();
  const std::string bundleId = installer_.bundleId ? installer_.bundleId() : std::string();
  const std::string team = installer_.ownTeam ? installer_.ownTeam().value_or("") : std::string();
  auto done = weakly(alive_, [this](std::expected<Prepared, std::string> result) { prepared(std::move(result)); });
  background_([main = main_, done = std::move(done), prepare = installer_.prepare, image = *saved,
               version = manifest.version, bundleId, team, target] {
    std::expected<Prepared, std::string> result = prepare ? prepare(image, version, bundleId, team, target)
                                                          : std::expected<Prepared, std::string>(
                                                                std::unexpected(std::string("no installer")));
    main([done, result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

void Updates::prepared(std::expected<Prepared, std::string> result) {
  // Reached only on the install path, so a refusal here always tells `installRefused_` as well as
  // `fetch`.
  if (!result) {
    change(fetch_, Fetch::failed(result.error()), Field::fetch);
    installRefused_(result.error());
    return;
  }
  change(fetch_, Fetch::of(Fetch::Kind::ready), Field::fetch);
  installReady_(*result);
}

void Updates::failed(const Manifest& manifest, int attempt, Then then, const std::string& why) {
  // Both size and digest mismatches start with "checksum" ("checksum cannot match…", "checksum did
  // not match…"), so either gets one more download: attempt 1 fails, `fetch` shows the reason with
  // "; trying again", and `start` runs as attempt 2. A failure of attempt 2 is final.
  if (attempt == 1 && why.starts_with("checksum")) {
    change(fetch_, Fetch::failed(why + "; trying again"), Field::fetch);
    return start(manifest, 2, then);
  }
  change(fetch_, Fetch::failed(why), Field::fetch);
  // With `open`, the failure shows only in `fetch`.
  if (then == Then::install) installRefused_(why);
}

// Every dot must follow a digit and the last character must be a digit: "1.2.3" passes; ".1",
// "1..2" and "1." fail; "01" passes.
bool Updates::namesFile(std::string_view version) {
  if (version.empty() || version.size() > longestVersion) return false;
  bool digitBefore = false;
  for (char c : version) {
    if (c == '.') {
      if (!digitBefore) return false;
      digitBefore = false;
    } else if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else {
      return false;
    }
  }
  return digitBefore;
}

std::expected<fs::path, std::string> Updates::keep(const fs::path& temporary, const Manifest& manifest,
                                                   const fs::path& folder) {
  if (!namesFile(manifest.version)) return std::unexpected(std::string(versionRefused));
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  // The name is `savedPrefix`, the version and `savedSuffix`; `namesFile` above has made sure the
  // version holds only digits and dots, so the name stays inside `folder`.
  const fs::path destination = folder / (std::string(update_names::savedPrefix) + manifest.version +
                                         std::string(update_names::savedSuffix));
  // A file or a link of that name is an earlier image; anything else is the
  // user's and stays, so the move and the copy below fail.
  const fs::file_type there = fs::symlink_status(destination, ignored).type();
  if (there == fs::file_type::regular || there == fs::file_type::symlink) fs::remove(destination, ignored);
  std::error_code moving;
  // A directory or other entry still standing there means no rename is tried; the copy below then
  // fails too, and the user's entry stays.
  if (fs::symlink_status(destination, ignored).type() == fs::file_type::not_found) {
    fs::rename(temporary, destination, moving);
    if (!moving) return destination;
  }
  std::error_code copying;
  // `rename` fails across file systems, so a copy is the fallback; `copy_options::none` refuses an
  // existing destination rather than overwrite it.
  fs::copy_file(temporary, destination, fs::copy_options::none, copying);
  if (copying) return std::unexpected("could not save the image: " + copying.message());
  fs::remove(temporary, ignored);
  return destination;
}

std::string Updates::tooLarge(std::uint64_t bytes) {
  return "the manifest gives the image as " + std::to_string(bytes) + " bytes, more than the " +
         std::to_string(largestImage) + " an update may be";
}

std::string Updates::noRoom(std::uint64_t bytes, std::uint64_t free) {
  return "there is no room for the image: it is " + std::to_string(bytes) + " bytes, and the download folder has " +
         std::to_string(free) + " free";
}

std::string Updates::cannotMatch(std::string_view arrived, std::uint64_t bytes) {
  return "checksum cannot match: " + std::string(arrived) + " bytes arrived, the manifest says " +
         std::to_string(bytes);
}

std::optional<std::string> Updates::verify(const fs::path& file, const Manifest& manifest) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return "could not read the image";
  // A wrong size fails before any hashing, and its reason starts with "checksum", so `failed`
  // retries it like a digest mismatch.
  if (size != manifest.bytes) return cannotMatch(std::to_string(size), manifest.bytes);
  std::ifstream in(file, std::ios::binary);
  if (!in) return "could not read the image";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hashing(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!hashing || EVP_DigestInit_ex(hashing.get(), EVP_sha256(), nullptr) != 1) return "could not read the image";
  std::vector<char> block(readSize);
  // A failed read ends the loop; the digest then covers what was read and
  // does not match.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(hashing.get(), block.data(), static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(hashing.get(), digest.data(), &length) != 1) return "could not read the image";

  // The manifest's text is trimmed of spaces and line breaks and lowered, so "AB12…\n" compares
  // equal to the computed "ab12…".
  std::string lowered(trimSpaceAndBreaks(manifest.sha256));
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (hex(digest.data(), length) != lowered) return "checksum did not match the manifest";
  return std::nullopt;
}

template <class T>
void Updates::change(T& field, T value, Field which) {
  // An equal value tells no one: `setAside` on an idle fetch sends no notice.
  if (field == value) return;
  field = std::move(value);
  tell(which);
}

// Every notice from this model goes out through `changed_`, which calls the `watch` callbacks.
void Updates::tell(Field which) { changed_.tell(which); }
