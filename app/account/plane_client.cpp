/*
 * Implements the control-plane client: challenge sign-in and requests made as an account. `signIn`
 * reads the account key from the keeper, POSTs for a challenge, signs it, wipes the key, POSTs the
 * challenge and signature, checks that the answer names the same account and carries a session,
 * then stores that session under the origin and account. `asAccount` uses the keeper's stored
 * session or a fresh sign-in; on a 401 to a stored session it forgets that session, signs in and
 * resends once. Every continuation is wrapped by `weakly` with the client's `alive_` lifetime.
 */
#include "account/plane_client.hpp"

#include "account/plane_answers.hpp"
#include "core/account.hpp"
#include "observers/weakly.hpp"

namespace {

constexpr std::string_view challengePath = "/api/auth/challenge";
constexpr std::string_view answerPath = "/api/auth/answer";
// Only 200 counts as success during sign-in; 401 is the one status that triggers a fresh sign-in
// in `asAccount`.
constexpr int unauthorised = 401;
constexpr int ok = 200;

}  // namespace

std::string Missed::said() const {
  switch (kind) {
    case Kind::refused: return "the plane answered " + std::to_string(status);
    case Kind::key: return "the account's key could not be read";
    case Kind::unreached: return "no answer from the plane";
    case Kind::unreadable: return "the answer could not be read";
  }
  // Reached only for a kind outside the enumerators; it yields an empty string.
  return {};
}

PlaneClient::PlaneClient(std::string origin, PlaneKeeper& keeper, PlaneTransport& transport, Log log)
    : origin_(std::move(origin)), keeper_(keeper), transport_(transport), log_(std::move(log)) {}

void PlaneClient::note(Missed missed, std::string_view context) {
  // Overwrites any earlier failure, so `missed()` holds just the latest one.
  missed_ = missed;
  if (log_) log_(std::string(context) + ": " + missed.said());
}

std::optional<std::string> PlaneClient::field(std::string_view name, std::string_view body) {
  return readText(name, body);
}

std::optional<std::string> PlaneClient::sign(std::string_view challenge, std::span<const std::uint8_t> key) {
  // The length check must come first: the fixed-extent span below assumes exactly `keySize` bytes.
  if (key.size() != account::keySize) return std::nullopt;
  std::optional<std::string> signature = account::sign_challenge(
      std::span<const std::uint8_t, account::keySize>(key.data(), account::keySize), challenge);
  // A result of any other length is treated like a failed signature.
  if (!signature || signature->size() != account::signatureLength) return std::nullopt;
  return signature;
}

void PlaneClient::call(std::string method, const std::string& path, const Session& session,
                       const std::optional<std::string>& body, Done done) {
  PlaneRequest request{std::move(method), origin_ + path, session, body};
  transport_.send(std::move(request), std::move(done));
}

void PlaneClient::signIn(const std::string& account, const std::string& reason, std::function<void(Session)> done) {
  keeper_.accountKey(
      account, reason,
      weakly(alive_, [this, account, reason, done = std::move(done)](std::optional<SecretText> key) mutable {
        // No key ends the sign-in before anything is sent.
        if (!key) {
          note(Missed::key(), reason + ": signing in");
          return done(std::nullopt);
        }
        const std::string asking = reason + ": asking for a challenge";
        call("POST", std::string(challengePath), std::nullopt, std::nullopt,
             weakly(alive_, [this, account, reason, asking, key = std::move(*key),
                             done = std::move(done)](std::optional<Answered> answered) mutable {
               if (!answered) {
                 note(Missed::unreached(), asking);
                 return done(std::nullopt);
               }
               if (answered->status != ok) {
                 note(Missed::refused(answered->status), asking);
                 return done(std::nullopt);
               }
               // A missing challenge falls through to the same `unreadable` outcome as a failed
               // signature.
               const std::optional<std::string> challenge = field("challenge", answered->body);
               const std::span keyBytes(reinterpret_cast<const std::uint8_t*>(key.view().data()), key.view().size());
               const std::optional<std::string> signature = challenge ? sign(*challenge, keyBytes) : std::nullopt;
               // The key is wiped before branching, so neither the failure path nor the success
               // path keeps its bytes beyond signing.
               key.wipe();
               if (!signature) {
                 note(Missed::unreadable(), reason + ": signing the challenge");
                 return done(std::nullopt);
               }
               const std::string body = nlohmann::json{{"challenge", *challenge}, {"signature", *signature}}.dump();
               const std::string answering = reason + ": answering the challenge";
               call("POST", std::string(answerPath), std::nullopt, body,
                    weakly(alive_, [this, account, reason, answering,
                                    done = std::move(done)](std::optional<Answered> answered) {
                      if (!answered) {
                        note(Missed::unreached(), answering);
                        return done(std::nullopt);
                      }
                      if (answered->status != ok) {
                        note(Missed::refused(answered->status), answering);
                        return done(std::nullopt);
                      }
                      const std::optional<std::string> named = field("account", answered->body);
                      std::optional<std::string> session = field("session", answered->body);
                      // Because optionals are compared, an absent `account` member also fails, as
                      // does one naming a different account than the one signing in.
                      if (named != account || !session) {
                        note(Missed::unreadable(), reason + ": reading the session");
                        return done(std::nullopt);
                      }
                      // The session moves into a `SecretText` and the plain string's bytes are
                      // cleansed, so only the secret container keeps it.
                      SecretText kept(session->size());
                      kept.text() = *session;
                      OPENSSL_cleanse(session->data(), session->size());
                      // Stored under this origin and account so that later `asAccount` calls find
                      // it through `keeper_.session`.
                      keeper_.keepSession(origin_, account, kept);
                      done(std::move(kept));
                    }));
             }));
      }));
}

void PlaneClient::asAccount(std::string account, std::string method, std::string path,
                            std::optional<nlohmann::json> body, std::string reason, Done done) {
  // Cleared first so that a failure seen after this request belongs to it alone.
  missed_.reset();
  // Serialised once: a repeat after a 401 sends the same bytes.
  std::optional<std::string> serialised;
  if (body) {
    // `dump` throws on strings that are not valid UTF-8; the catch turns that into `unreadable`
    // and nothing is sent.
    try {
      serialised = body->dump();
    } catch (const nlohmann::json::exception&) {
      note(Missed::unreadable(), reason);
      return done(std::nullopt);
    }
  }
  // What happens once a request with a session has been answered.
  auto made = [this, reason](bool stored, std::string account, std::string method, std::string path,
                             std::optional<std::string> serialised, Done done) {
    return weakly(alive_, [this, stored, account = std::move(account), method = std::move(method),
                           path = std::move(path), serialised = std::move(serialised), reason,
                           done = std::move(done)](std::optional<Answered> answered) mutable {
      if (!answered) {
        note(Missed::unreached(), reason);
        return done(std::nullopt);
      }
      // Any status other than 401 goes to the caller to judge; only a lost answer is noted here.
      if (answered->status != unauthorised || !stored) return done(std::move(answered));
      // Forgotten before signing in again so that no later request reuses the rejected session.
      keeper_.forgetSession(origin_, account);
      signIn(
          account, reason,
          weakly(alive_, [this, method = std::move(method), path = std::move(path), serialised = std::move(serialised),
                          reason, done = std::move(done)](Session session) mutable {
            if (!session) return done(std::nullopt);
            // This retry's callback is not `made`, so a second 401 reaches the caller instead of
            // looping.
            call(std::move(method), path, session, serialised,
                 weakly(alive_, [this, reason, done = std::move(done)](std::optional<Answered> answered) {
                   if (!answered) note(Missed::unreached(), reason);
                   done(std::move(answered));
                 }));
          }));
    });
  };
  keeper_.session(origin_, account,
                  weakly(alive_, [this, account, method = std::move(method), path = std::move(path),
                                  serialised = std::move(serialised), reason, made = std::move(made),
                                  done = std::move(done)](Session stored) mutable {
                    if (stored) {
                      // Built before `method` is moved into `call`, since `made` takes its own
                      // copies.
                      auto then = made(true, account, method, path, serialised, std::move(done));
                      return call(std::move(method), path, stored, serialised, std::move(then));
                    }
                    signIn(account, reason,
                           weakly(alive_, [this, account, method = std::move(method), path = std::move(path),
                                           serialised = std::move(serialised), made = std::move(made),
                                           done = std::move(done)](Session fresh) mutable {
                             // A failed sign-in has already noted its reason inside `signIn`.
                             if (!fresh) return done(std::nullopt);
                             auto then = made(false, account, method, path, serialised, std::move(done));
                             call(std::move(method), path, fresh, serialised, std::move(then));
                           }));
                  }));
}
