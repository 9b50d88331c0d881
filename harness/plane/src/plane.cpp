/*
 * Implements the plane's request handling and its test control commands, both under one mutex_.
 * handle holds the lock for the whole request. A fault queued for the path replaces or alters the
 * answer; otherwise route dispatches by path and method to the challenge and answer sign-in, the
 * session-guarded tunnels and issue routes, and the manifest and image downloads. control parses a
 * command line and changes the queued faults, the one-shot overrides, the offer or the flags under
 * the same lock. logged counts every request and notifies changed_, which wakes wait_requests and
 * hang faults; stopping_ releases them for good.
 */
#include "plane.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "control_line.hpp"
#include "proto/issued.hpp"
#include "request_log.hpp"
#include "routes.hpp"
#include "signer.hpp"

namespace plane {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Authorization must start with exactly this text, including its case and the single space.
constexpr std::string_view bearerPrefix = "Bearer ";
// A body that is no JSON at all, for the client's "could not be read".
constexpr std::string_view malformedBody = "{\"issued\": [";
// The upper bound for every repeat count and for wait_requests.
constexpr std::uint64_t mostRepeats = 1'000'000;
constexpr std::chrono::seconds defaultRequestWait{10};
// Hostile answers: far past any cap a client could reasonably keep.
constexpr std::size_t endlessPiece = 64 * 1024;
// 8 << 20 is 8,388,608 bytes of spaces appended by the oversize fault.
constexpr std::size_t oversizePadding = 8u << 20;
constexpr std::chrono::milliseconds dripPace{50};
// Ten million fits in an int, so the depth can be carried in Fault::status.
constexpr std::uint64_t deepestNesting = 10'000'000;

// A JSON text that never closes: the start of an object whose one string
// goes on for ever in the pieces that follow.
constexpr std::string_view endlessStart = "{\"pad\":\"";

// Every member any route's reader wants, the records among them nested
// `depth` arrays deep.
std::string nestedBody(std::uint64_t depth) {
  // For depth 3 the body ends "\"issued\":[[[]]]}". The other members are present with minimal
  // values, so each route's reader finds its fields.
  std::string body = R"({"config":"[Interface]\n","app_version":"","challenge":"","session":"","account":"","issued":)";
  body.append(depth, '[');
  body.append(depth, ']');
  body += '}';
  return body;
}

std::string randomHex() {
  std::array<unsigned char, 32> bytes{};
  // 32 random bytes become 64 lowercase hex digits. A failing RAND_bytes throws instead of
  // returning a value.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("no random bytes");
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

Reply json(int status, const Json& body) { return {status, body.dump()}; }
// Errors go out as {"error": words} with the given status.
Reply error(int status, std::string_view words) { return json(status, {{"error", words}}); }

// The address part of "10.0.0.2/32" or "10.0.0.2".
std::string_view hostOf(std::string_view address) { return address.substr(0, address.find('/')); }

bool isTextList(const Json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_string(); });
}

// Every member of an issue request with its type; anything less is a 400.
bool wellFormedIssue(const Json& body) {
  if (!body.is_object()) return false;
  // tunnel, key and by must be strings, and the four lists arrays of strings, which may be empty.
  // private_dns must be a boolean. Extra members are ignored.
  for (const char* text : {"tunnel", "key", "by"}) {
    if (!body.contains(text) || !body.at(text).is_string()) return false;
  }
  for (const char* list : {"avoid", "dns", "allow", "block"}) {
    if (!body.contains(list) || !isTextList(body.at(list))) return false;
  }
  return body.contains("private_dns") && body.at("private_dns").is_boolean();
}

}  // namespace

Plane::Plane(Fixture fixture, PlaneOptions options) : fixture_(std::move(fixture)), options_(std::move(options)) {
  // Without an injected generator, challenges and sessions use randomHex.
  if (!options_.fresh) options_.fresh = randomHex;
}

Reply Plane::handle(const Request& request) {
  // The lock is held for the whole request, so requests and control commands run one at a time.
  // The exception is a hang fault, whose wait on changed_ releases the lock.
  Lock lock(mutex_);
  // A fault queued for this exact path comes first, and each use counts down its repeats.
  if (auto fault = takeFault(request.path)) {
    switch (fault->kind) {
      case FaultKind::hang:
        // A hang is logged with no status before it waits, so wait_requests sees it arrive. Only
        // stopping_ releases it, and it then answers 503.
        logged(request, std::nullopt);
        changed_.wait(lock, [&] { return stopping_; });
        return error(503, "stopping");
      case FaultKind::status: {
        Reply reply = error(fault->status, "forced");
        logged(request, reply.status);
        return reply;
      }
      case FaultKind::malformed: logged(request, 200); return {200, std::string(malformedBody)};
      case FaultKind::endless:
      case FaultKind::drip: {
        const bool drip = fault->kind == FaultKind::drip;
        logged(request, 200);
        // Not a type the front end compresses: the bytes go as they are,
        // as fast as the client takes them.
        Reply reply{200, std::string(endlessStart), "application/octet-stream"};
        // endless sends 64 KiB pieces of x as fast as the client takes them, and drip sends one
        // byte every 50 ms. The {"pad":" opening keeps the body an unfinished JSON string.
        reply.endless = std::string(drip ? 1 : endlessPiece, 'x');
        if (drip) reply.pace = dripPace;
        return reply;
      }
      case FaultKind::oversize: {
        // The route's own answer, whole and readable but for its size.
        Reply reply = route(request);
        reply.body.append(oversizePadding, ' ');
        logged(request, reply.status);
        return reply;
      }
      // addFault stored the depth in Fault::status.
      case FaultKind::nested: logged(request, 200); return {200, nestedBody(static_cast<std::uint64_t>(fault->status))};
    }
  }
  Reply reply = route(request);
  logged(request, reply.status);
  return reply;
}

Reply Plane::route(const Request& request) {
  const bool post = request.method == "POST";
  const bool get = request.method == "GET";
  const std::string& path = request.path;
  // A known path with the wrong method answers 405, and an unknown path answers 404.
  if (path == routes::challenge) return post ? challenge() : error(405, "method not allowed");
  if (path == routes::answer) return post ? answer(request) : error(405, "method not allowed");
  if (path == routes::manifest) {
    if (!get) return error(405, "method not allowed");
    // An offer set over the control channel replaces the fixture's manifest file.
    return offer_ ? offered() : download(fixture_.manifest, "application/json");
  }
  if (path == routes::image) return get ? image() : error(405, "method not allowed");
  if (path == routes::tunnels || path == routes::issue) {
    // tunnels is GET only and issue is POST only. The method is checked before the session, so a
    // wrong method answers 405 even without a session.
    if (path == routes::tunnels ? !get : !post) return error(405, "method not allowed");
    // No WWW-Authenticate: the client knows the only scheme there is.
    const std::optional<std::string> account = sessionAccount(request.authorization);
    if (!account) return error(401, "no session");
    return path == routes::tunnels ? tunnels(*account) : issue(*account, request);
  }
  return error(404, "not found");
}

Reply Plane::challenge() {
  const Clock::time_point now = options_.now();
  // Expired challenges are swept each time a new one is made, so stale ones do not pile up.
  std::erase_if(challenges_, [&](const auto& entry) { return entry.second <= now; });
  std::string made = options_.fresh();
  // A challenge lasts challengeLife from now. answer refuses it once now has reached that time.
  challenges_[made] = now + options_.challengeLife;
  return json(200, {{"challenge", made}});
}

Reply Plane::answer(const Request& request) {
  const Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("challenge") || !body.at("challenge").is_string() ||
      !body.contains("signature") || !body.at("signature").is_string()) {
    return error(400, "challenge and signature are needed");
  }
  const std::string challenge = body.at("challenge").get<std::string>();
  // Used once, whatever the outcome: a second try needs a new challenge.
  const auto found = challenges_.find(challenge);
  if (found == challenges_.end()) return error(401, "unknown challenge");
  // expired is read before the erase, because found is no longer valid after it.
  const bool expired = found->second <= options_.now();
  challenges_.erase(found);
  if (expired) return error(401, "expired challenge");
  const std::optional<std::string> signer = signerOf(challenge, body.at("signature").get<std::string>());
  if (!signer) return error(401, "the signature recovers no key");
  std::string session = options_.fresh();
  sessions_[session] = *signer;
  // answer_as changes only the account named in this one reply. The session still maps to the
  // recovered signer, so later routes use the signer's tunnels.
  std::string named = answerAs_.value_or(*signer);
  answerAs_.reset();
  return json(200, {{"account", named}, {"session", session}});
}

Reply Plane::tunnels(const std::string& account) {
  Json issued = Json::array();
  for (const OwnedTunnel& tunnel : fixture_.tunnelsOf(account)) {
    // Each record is encoded through Proto and parsed back, so the reply holds it as JSON. value()
    // throws if the encoding fails.
    issued.push_back(Json::parse(Proto::encode(tunnel.issued).value()));
  }
  return json(200, {{"issued", issued}});
}

Reply Plane::issue(const std::string& account, const Request& request) {
  const Json body = Json::parse(request.body, nullptr, false);
  if (!wellFormedIssue(body)) return error(400, "tunnel, key, by, avoid, private_dns, dns, allow and block are needed");
  const std::string wanted = body.at("tunnel").get<std::string>();
  const std::vector<OwnedTunnel>& owned = fixture_.tunnelsOf(account);
  const auto tunnel = std::find_if(owned.begin(), owned.end(),
                                   [&](const OwnedTunnel& t) { return t.issued.id == wanted; });
  // A tunnel that belongs to another account, or to none, answers 404.
  if (tunnel == owned.end()) return error(404, "this account does not own the tunnel");

  const auto avoid = body.at("avoid").get<std::vector<std::string>>();
  const auto address = std::find_if(tunnel->addresses.begin(), tunnel->addresses.end(), [&](const std::string& a) {
    return std::none_of(avoid.begin(), avoid.end(), [&](const std::string& used) { return hostOf(used) == hostOf(a); });
  });
  if (address == tunnel->addresses.end()) return error(409, "every address is in use");

  // The answer records the DNS privacy the client just sent.
  Proto::Issued issued = tunnel->issued;
  issued.privateDns = body.at("private_dns").get<bool>();
  issued.dns = body.at("dns").get<std::vector<std::string>>();
  issued.allow = body.at("allow").get<std::vector<std::string>>();
  issued.block = body.at("block").get<std::vector<std::string>>();
  // issued_id replaces the record's id for this one issue, and the exchange then clears it.
  if (issuedId_) issued.id = *std::exchange(issuedId_, std::nullopt);
  auto encoded = Proto::encode(issued);
  if (!encoded) return error(500, "the record cannot be written");
  // The queued damage applies to this config only. exchange resets it to none for the next issue.
  const std::string config = damaged(withAddress(tunnel->configTemplate, *address),
                                     std::exchange(damage_, ConfigDamage::none));
  return json(200, {{"config", config}, {"issued", Json::parse(*encoded)}, {"app_version", fixture_.appVersion}});
}

Reply Plane::download(const std::optional<std::filesystem::path>& file, std::string contentType) {
  // A download missing from the fixture and one whose file cannot be opened both answer 404.
  if (!file) return error(404, "not offered");
  std::ifstream in(*file, std::ios::binary);
  if (!in) return error(404, "not offered");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return {200, bytes.str(), std::move(contentType)};
}

Reply Plane::image() {
  Reply reply = download(fixture_.image, "application/octet-stream");
  // Image faults apply only to a successful download. Each use takes one from the front entry's
  // count.
  if (reply.status != 200 || imageFaults_.empty()) return reply;
  const ImageFault fault = imageFaults_.front().first;
  if (--imageFaults_.front().second == 0) imageFaults_.pop_front();
  // size adds one byte, short removes the last byte, and digest flips the low bit of the first
  // byte. An empty image becomes "x" so it still differs.
  if (fault == ImageFault::size) {
    reply.body += '\n';
  } else if (fault == ImageFault::shorter) {
    if (!reply.body.empty()) reply.body.pop_back();
  } else if (!reply.body.empty()) {
    reply.body[0] = static_cast<char>(reply.body[0] ^ 0x01);
  } else {
    reply.body = "x";
  }
  return reply;
}

Reply Plane::offered() {
  if (!fixture_.image) return error(404, "not offered");
  Reply bytes = download(fixture_.image, "application/octet-stream");
  if (bytes.status != 200) return bytes;
  // The digest is of the image file as read now, without any image fault, since those apply only
  // on the image route.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.body.data(), bytes.body.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    return error(500, "no digest");
  }
  static constexpr char lower[] = "0123456789abcdef";
  static constexpr char upper[] = "0123456789ABCDEF";
  const char* digits = offer_->upperDigest ? upper : lower;
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0x0F];
  }
  // The upper variant also wraps the digits in a leading space and tab and a trailing CRLF.
  if (offer_->upperDigest) hex = " \t" + hex + "\r\n";
  // bytes defaults to the real image length. offer_bytes replaces it with any JSON value given,
  // and offer_lacking then removes one member.
  Json manifest{{"version", offer_->version}, {"bytes", bytes.body.size()}, {"sha256", hex}};
  if (offer_->bytes) manifest["bytes"] = Json::parse(*offer_->bytes, nullptr, false);
  if (offer_->lacking) manifest.erase(*offer_->lacking);
  return json(200, manifest);
}

// Every offer command except offer itself needs an earlier offer, and a new offer resets all of
// them.
std::string Plane::offerCommand(const std::vector<std::string>& words) {
  // offer VERSION; a version that starts with a double quote is read as a
  // JSON string, so a test can offer one holding a NUL or a line break.
  if (words[0] == "offer" && words.size() == 2) {
    std::string version = words[1];
    // A quoted word whose text is 2.0 followed by backslash-n becomes 2.0 with a real line break.
    if (version.starts_with('"')) {
      const Json read = Json::parse(version, nullptr, false);
      if (!read.is_string()) return "error the version is not a JSON string";
      version = read.get<std::string>();
    }
    offer_ = Offer{std::move(version), false, std::nullopt, std::nullopt};
    return "ok";
  }
  if (!offer_) return "error no offer yet";
  if (words[0] == "offer_digest" && words.size() == 2 && words[1] == "upper") {
    offer_->upperDigest = true;
    return "ok";
  }
  if (words[0] == "offer_lacking" && words.size() == 2) {
    offer_->lacking = words[1];
    return "ok";
  }
  if (words[0] == "offer_bytes" && words.size() == 2) {
    if (Json::parse(words[1], nullptr, false).is_discarded()) return "error the bytes are not JSON";
    offer_->bytes = words[1];
    return "ok";
  }
  return "error usage: offer VERSION | offer_digest upper | offer_lacking KEY | offer_bytes JSON";
}

std::optional<std::string> Plane::sessionAccount(const std::optional<std::string>& authorization) const {
  // Only "Bearer " plus a session issued by answer maps to an account. void_sessions clears them
  // all.
  if (!authorization || !authorization->starts_with(bearerPrefix)) return std::nullopt;
  const auto found = sessions_.find(authorization->substr(bearerPrefix.size()));
  if (found == sessions_.end()) return std::nullopt;
  return found->second;
}

std::optional<Plane::Fault> Plane::takeFault(const std::string& path) {
  const auto found = faults_.find(path);
  // A queue that has been used up stays in faults_ as an empty deque, which the empty check
  // covers.
  if (found == faults_.end() || found->second.empty()) return std::nullopt;
  Fault fault = found->second.front();
  // The fault is copied before the countdown, so it is still returned on its last use.
  if (--found->second.front().left == 0) found->second.pop_front();
  return fault;
}

void Plane::logged(const Request& request, std::optional<int> status) {
  // Every handled request counts, with or without a fault, and notify_all wakes wait_requests.
  ++requests_;
  if (options_.log) {
    // Only whether a bearer token was sent goes into the entry. The Authorization text itself is
    // not passed on.
    const bool bearer = request.authorization && request.authorization->starts_with(bearerPrefix);
    options_.log(logEntry({request.method, request.path, status, bearer, request.contentType, request.body}));
  }
  changed_.notify_all();
}

std::string Plane::addFault(const std::vector<std::string>& words, FaultKind kind) {
  // status PATH CODE [N]; nested PATH DEPTH [N]; the others PATH [N]
  const bool numbered = kind == FaultKind::status || kind == FaultKind::nested;
  // The optional count follows the path for plain faults, and the code or depth for numbered ones.
  // In "status /x 503 2" the count is word 3.
  const std::size_t countAt = numbered ? 3 : 2;
  if (words.size() < countAt || words.size() > countAt + 1 || !words[1].starts_with('/')) {
    return "error usage: " + words[0] + " PATH" +
           (kind == FaultKind::status ? " CODE"
            : numbered                ? " DEPTH"
                                      : "") +
           " [N]";
  }
  Fault fault{kind};
  if (kind == FaultKind::status) {
    // countOf is bounded at 599, and values below 100 are refused here.
    const auto code = harness::countOf(words[2], 599);
    if (!code || *code < 100) return "error the status must be 100 to 599";
    fault.status = static_cast<int>(*code);
  }
  if (kind == FaultKind::nested) {
    const auto depth = harness::countOf(words[2], deepestNesting);
    if (!depth || *depth == 0) return "error the depth must be 1 to " + std::to_string(deepestNesting);
    fault.status = static_cast<int>(*depth);
  }
  if (words.size() > countAt) {
    const auto count = harness::countOf(words[countAt], mostRepeats);
    if (!count || *count == 0) return "error the count must be 1 to " + std::to_string(mostRepeats);
    fault.left = *count;
  }
  // Faults for one path queue in order, and each is used its count times before the next one.
  faults_[words[1]].push_back(fault);
  return "ok";
}

std::string Plane::control(std::string_view line) {
  // Words are split before the lock is taken. The lock then covers every command, including
  // wait_requests, whose wait releases it.
  const std::vector<std::string> words = harness::wordsOf(line);
  if (words.empty()) return "error empty command";
  const std::string& command = words[0];
  Lock lock(mutex_);
  if (command == "status") return addFault(words, FaultKind::status);
  if (command == "hang") return addFault(words, FaultKind::hang);
  if (command == "malformed") return addFault(words, FaultKind::malformed);
  if (command == "endless") return addFault(words, FaultKind::endless);
  if (command == "drip") return addFault(words, FaultKind::drip);
  if (command == "oversize") return addFault(words, FaultKind::oversize);
  if (command == "nested") return addFault(words, FaultKind::nested);
  if (command == "answer_as" && words.size() == 2) {
    answerAs_ = words[1];
    return "ok";
  }
  if (command == "void_sessions" && words.size() == 1) {
    sessions_.clear();
    return "ok";
  }
  if (command == "expire_challenges" && words.size() == 1) {
    const Clock::time_point now = options_.now();
    // Each challenge's expiry becomes now. answer treats expiry <= now as expired, so all current
    // challenges are refused from here on.
    for (auto& [challenge, expires] : challenges_) expires = now;
    return "ok";
  }
  if (command == "app_version" && words.size() <= 2) {
    // app_version given without a word clears the version.
    fixture_.appVersion = words.size() == 2 ? words[1] : "";
    return "ok";
  }
  if (command == "next_config" && words.size() == 2) {
    return damageOf(words[1], damage_) ? "ok" : "error next_config takes hooks, lowercase, crlf or no_interface";
  }
  if (command == "issued_id" && words.size() == 2) {
    issuedId_ = words[1];
    return "ok";
  }
  // Any command that starts with offer goes to offerCommand, which gives the usage error for words
  // it does not know.
  if (command.starts_with("offer")) return offerCommand(words);
  if (command == "image_fault" && (words.size() == 2 || words.size() == 3)) {
    static const std::map<std::string, ImageFault> kinds{
        {"size", ImageFault::size}, {"short", ImageFault::shorter}, {"digest", ImageFault::digest}};
    const auto kind = kinds.find(words[1]);
    if (kind == kinds.end()) return "error image_fault takes size, short or digest";
    std::uint64_t count = 1;
    if (words.size() == 3) {
      const auto given = harness::countOf(words[2], mostRepeats);
      if (!given || *given == 0) return "error the count must be 1 to " + std::to_string(mostRepeats);
      count = *given;
    }
    // Image faults queue, and each entry is used count times in turn.
    imageFaults_.emplace_back(kind->second, count);
    return "ok";
  }
  if (command == "requests" && words.size() == 1) return "ok " + std::to_string(requests_);
  if (command == "wait_requests" && words.size() == 2) {
    const auto wanted = harness::countOf(words[1], mostRepeats);
    if (!wanted) return "error usage: wait_requests N";
    // wait_for also returns early on stopping_, so the count is checked again. Example:
    // wait_requests 3 with only 2 requests after 10 s answers "error only 2 requests came".
    const bool reached = changed_.wait_for(lock, defaultRequestWait, [&] {
      return requests_ >= *wanted || stopping_;
    }) && requests_ >= *wanted;
    return reached ? "ok " + std::to_string(requests_) : "error only " + std::to_string(requests_) + " requests came";
  }
  if (command == "stop" && words.size() == 1) {
    // This sets the flag and wakes waiters only. main's answered callback stops the server after
    // this ok has been written.
    stopping_ = true;
    changed_.notify_all();
    return "ok";
  }
  return "error unknown command: " + std::string(line);
}

// Called by stopAll in main. Waking changed_ releases hang faults and wait_requests.
void Plane::stop() {
  Lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

bool Plane::stopAsked() const {
  Lock lock(mutex_);
  return stopping_;
}

}  // namespace plane
