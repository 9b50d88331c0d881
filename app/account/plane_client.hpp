#pragma once
// The app's client of the control plane: one JSON request at a time on
// behalf of an account. It uses the account's stored session when there is
// one, otherwise signs the account in by challenge and signature, and signs
// in again once when the server rejects a stored session. Every failure is
// kept as `missed` and written to the log. Main thread only; each wait is a
// callback, and requests of different errands may interleave.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "account/keepers.hpp"
#include "account/plane_transport.hpp"
#include "observers/lifetime.hpp"

// Why a control-plane request failed.
struct Missed {
  enum class Kind { refused, key, unreached, unreadable };
  Kind kind = Kind::unreached;
  int status = 0;  // the HTTP status of `refused`

  static Missed refused(int status) { return {Kind::refused, status}; }
  static constexpr Missed key() { return {Kind::key, 0}; }
  static constexpr Missed unreached() { return {Kind::unreached, 0}; }
  static constexpr Missed unreadable() { return {Kind::unreadable, 0}; }

  // The words the log lines carry.
  std::string said() const;
  bool operator==(const Missed&) const = default;
};

class PlaneClient {
 public:
  using Answered = PlaneAnswered;
  using Done = std::function<void(std::optional<Answered>)>;
  // Receives each failure's line, "<context>: <said>"; it never holds a
  // session or a key.
  using Log = std::function<void(std::string_view line)>;

  // `origin`: scheme and host, no trailing slash. The keeper and transport
  // outlive the client.
  PlaneClient(std::string origin, PlaneKeeper& keeper, PlaneTransport& transport, Log log);
  PlaneClient(const PlaneClient&) = delete;
  PlaneClient& operator=(const PlaneClient&) = delete;

  const std::string& origin() const { return origin_; }
  // The failure noted last; cleared when `asAccount` starts.
  const std::optional<Missed>& missed() const { return missed_; }

  // Makes the request as the account and answers through `done`: none when
  // no HTTP answer could be had (the reason is noted), otherwise any status
  // for the caller to judge. `body` goes as JSON; one that cannot be
  // serialised (text that is not UTF-8) is noted `unreadable` and nothing
  // is sent. `reason` names the errand: the presence prompt shows it and it
  // heads every log line of the request.
  void asAccount(std::string account, std::string method, std::string path, std::optional<nlohmann::json> body,
                 std::string reason, Done done);

  // Records the failure and logs it under the context.
  void note(Missed missed, std::string_view context);

  // The text member `name` of a JSON object body; none for another type, an
  // absent member or unreadable JSON.
  static std::optional<std::string> field(std::string_view name, std::string_view body);
  // The 130-character signature of the challenge under a 32-byte key; none
  // for a key of another length or one that is no valid secret.
  static std::optional<std::string> sign(std::string_view challenge, std::span<const std::uint8_t> key);

 private:
  using Session = std::optional<SecretText>;
  void signIn(const std::string& account, const std::string& reason, std::function<void(Session)> done);
  void call(std::string method, const std::string& path, const Session& session, const std::optional<std::string>& body,
            Done done);


  std::optional<Missed> missed_;
  const std::string origin_;
  PlaneKeeper& keeper_;
  PlaneTransport& transport_;
  const Log log_;
  Lifetime alive_;
};
