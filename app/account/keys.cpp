#include "account/keys.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "observers/weakly.hpp"
#include "unicode/unicode.hpp"

namespace items {

KeychainItem key(std::string_view id) {
  std::string account(keyPrefix);
  account += id;
  return {std::string(keyService), std::move(account)};
}

KeychainItem held(std::string_view id) { return {std::string(heldService), std::string(id)}; }

KeychainItem session(std::string_view origin, std::string_view id) {
  std::string account(origin);
  account += ' ';
  account += id;
  return {std::string(sessionService), std::move(account)};
}

}  // namespace items

SecretStore::Listing heldIndex(SecretStore& store) {
  SecretStore::Listing listing = store.list(items::heldService);
  if (listing.status != keychain::stored) return {listing.status, {}};
  std::sort(listing.accounts.begin(), listing.accounts.end());
  // Two markers of one account (kept by two stores of the same keyring, say)
  // still make one account.
  listing.accounts.erase(std::unique(listing.accounts.begin(), listing.accounts.end()), listing.accounts.end());
  return listing;
}

namespace {

// What a write answers: its status and the held index read after it.
struct Written {
  KeychainStatus status = keychain::stored;
  SecretStore::Listing index;
};

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Keys::Keys(DaemonFace* daemon, std::unique_ptr<SecretStore> store, seams::Executor executor, ErrorSink errors,
           PresenceParts presence)
    : daemon_(daemon),
      errors_(std::move(errors)),
      presenceParts_(std::move(presence)),
      pending_(presenceParts_.timeline),
      worker_(std::move(store), std::move(executor)) {
  worker_.run<SecretStore::Listing>([](SecretStore& store) { return heldIndex(store); },
                                    [this](SecretStore::Listing listing) { adopt(listing); });
  pending_.invalidated = weakly(alive_, [this](std::shared_ptr<Presence::Context> context) {
    if (context != asked_) return;
    // A check under way ends through its own verdict; one not yet started
    // ends here.
    if (evaluating_) presenceParts_.authority->cancel(context);
    else decided(context, {PresenceAuthority::Verdict::cancelled, {}}, false);
  });
}

Keys::~Keys() {
  alive_.end();
  pending_.invalidated = nullptr;
  if (asked_ && evaluating_) presenceParts_.authority->cancel(asked_);
}


void Keys::adopt(const SecretStore::Listing& listing) {
  // A failed listing may only have seen hidden attributes; emptying the list
  // then would put the first-open page over accounts that are held.
  const bool wasKnown = known_;
  known_ = true;
  const bool changed = listing.status == keychain::stored && listing.accounts != accounts_;
  if (changed) accounts_ = listing.accounts;
  if (!changed && wasKnown) return;
  tell();
}

void Keys::tell() { changed_.tell(); }

void Keys::keepAccount(std::string id, std::span<const std::uint8_t> key, std::function<void(KeychainStatus)> done) {
  SecretText secret(key.size());
  secret.text().assign(reinterpret_cast<const char*>(key.data()), key.size());
  worker_.run<Written>(
      [id = std::move(id), secret = std::move(secret)](SecretStore& store) {
        // The key is replaced in place and the marker written only after it,
        // so a failed write leaves the old key and its marker as they were.
        Written written;
        written.status = store.keep(items::key(id), bytesOf(secret.view()));
        if (written.status == keychain::stored) written.status = store.keep(items::held(id), {});
        written.index = heldIndex(store);
        return written;
      },
      [this, done = std::move(done)](Written written) {
        adopt(written.index);
        if (done) done(written.status);
      });
}

void Keys::forgetAccount(std::string id, std::function<void()> done) {
  worker_.run<Written>(
      [id](SecretStore& store) {
        const std::string suffix = " " + id;
        const SecretStore::Listing sessions = store.list(items::sessionService);
        for (const std::string& account : sessions.accounts)
          if (account.ends_with(suffix)) (void)store.remove({std::string(items::sessionService), account});
        Written written;
        written.status = store.remove(items::key(id));
        (void)store.remove(items::held(id));
        written.index = heldIndex(store);
        return written;
      },
      [this, id, done = std::move(done)](Written written) {
        if (written.status != keychain::stored && written.status != keychain::notFound)
          errors_("bramblecot: forgetting the key for " + id + ": " + std::to_string(written.status) + "\n");
        adopt(written.index);
        if (done) done();
      });
}

void Keys::session(std::string origin, std::string id, std::function<void(std::optional<SecretText>)> done) {
  worker_.run<std::optional<SecretText>>(
      [origin = std::move(origin), id = std::move(id)](SecretStore& store) -> std::optional<SecretText> {
        SecretStore::Read read = store.read(items::session(origin, id));
        if (read.status != keychain::stored || !unicode::valid(read.secret.view())) return std::nullopt;
        return std::move(read.secret);
      },
      std::move(done));
}

void Keys::keepSession(std::string origin, std::string id, SecretText token) {
  keepSession(std::move(origin), std::move(id), std::move(token), {});
}

void Keys::keepSession(std::string origin, std::string id, SecretText token, std::function<void()> done) {
  worker_.run<bool>(
      [origin = std::move(origin), id = std::move(id), token = std::move(token)](SecretStore& store) {
        (void)store.keep(items::session(origin, id), bytesOf(token.view()));
        return true;
      },
      [done = std::move(done)](bool) {
        if (done) done();
      });
}

void Keys::forgetSession(std::string origin, std::string id) { forgetSession(std::move(origin), std::move(id), {}); }

void Keys::forgetSession(std::string origin, std::string id, std::function<void()> done) {
  worker_.run<bool>(
      [origin = std::move(origin), id = std::move(id)](SecretStore& store) {
        (void)store.remove(items::session(origin, id));
        return true;
      },
      [done = std::move(done)](bool) {
        if (done) done();
      });
}

void Keys::accountKey(std::string id, std::function<void(std::optional<SecretText>)> done) {
  accountKey(std::move(id), drawCode, std::move(done));
}

void Keys::accountKey(std::string id, std::string reason, std::function<void(std::optional<SecretText>)> done) {
  reads_.push_back({std::move(id), std::move(reason), std::move(done)});
  nextRead();
}

void Keys::nextRead() {
  if (reading_ || reads_.empty()) return;
  if (!protected_) {
    // A test's store may come without an authority: nothing to ask then.
    if (!presenceParts_.authority) {
      protected_ = false;
    } else {
      if (probing_) return;
      probing_ = true;
      presenceParts_.authority->probe(
          weakly(alive_, [this](PresenceAuthority::Probe answer) { probed(std::move(answer)); }));
      return;
    }
  }
  reading_ = true;
  if (!*protected_) return readKey([this](std::optional<SecretText> key) { answer(std::move(key)); });
  if (!heldPresence()) return askPresence();
  readKey([this](std::optional<SecretText> key) {
    // A missing key still asks, so it prompts every time.
    if (key) return answer(std::move(key));
    askPresence();
  });
}

void Keys::probed(PresenceAuthority::Probe answer) {
  probing_ = false;
  if (answer) {
    // Only an authority that answered, with or without the action, is
    // remembered for the run.
    protected_ = *answer;
    if (!*answer) errors_(uncheckedLine);
    return nextRead();
  }
  // Anything else keeps the check on: the reads now waiting fail, and the
  // next read asks the authority again.
  errors_(unaskedLine(answer.error()));
  // A read's caller may let the store go.
  auto here = weakly(alive_, [] { return true; });
  for (KeyRead& read : std::exchange(reads_, {})) {
    if (read.done) read.done(std::nullopt);
    if (!here()) return;
  }
  nextRead();
}

std::string Keys::unaskedLine(std::string_view why) {
  return "bramblecot: " + std::string(why) + ", so account keys cannot be read\n";
}

void Keys::readKey(std::function<void(std::optional<SecretText>)> then) {
  worker_.run<std::optional<SecretText>>(
      [id = reads_.front().id](SecretStore& store) -> std::optional<SecretText> {
        SecretStore::Read read = store.read(items::key(id));
        if (read.status != keychain::stored) return std::nullopt;
        return std::move(read.secret);
      },
      std::move(then));
}

bool Keys::heldPresence() {
  if (!presence_) return false;
  const seams::Instant now = presenceParts_.timeline->wall();
  if (std::chrono::duration<double>(now - presenceAt_).count() >= presenceReuse) return false;
  // Each use starts the window again; a stale context stays until the next
  // prompt replaces it.
  presenceAt_ = now;
  return true;
}

void Keys::askPresence() {
  const bool wasActive = presenceParts_.active && presenceParts_.active();
  if (presence_) {
    presence_->invalidated = true;
    presence_.reset();
  }
  const std::string reason = reads_.front().reason;
  evaluating_ = false;
  asked_ = pending_.ask(
      reason, false, weakly(alive_, [this, reason, wasActive](std::shared_ptr<Presence::Context> context) {
        evaluating_ = true;
        presenceParts_.authority->evaluate(
            context, reason, weakly(alive_, [this, context, wasActive](PresenceAuthority::Checked checked) {
              decided(context, checked, wasActive);
            }));
      }));
}

void Keys::decided(const std::shared_ptr<Presence::Context>& context, const PresenceAuthority::Checked& checked,
                   bool wasActive) {
  using Verdict = PresenceAuthority::Verdict;
  if (context != asked_) return;
  asked_.reset();
  evaluating_ = false;
  pending_.clear();
  // The authority's dialog took the focus; give it back where it was.
  if (wasActive && presenceParts_.active && !presenceParts_.active() && presenceParts_.activate)
    presenceParts_.activate();
  // Callers retry a key that could not be read every few seconds; each
  // refusal is said once, not on every retry.
  std::string refusal;
  if (checked.verdict == Verdict::noAgent) refusal = noAgentLine;
  if (checked.verdict == Verdict::refused) refusal = refusedLine;
  if (checked.verdict == Verdict::failed)
    refusal = unaskedLine(checked.why.empty() ? std::string_view("polkit's check failed") : checked.why);
  if (checked.verdict == Verdict::granted) toldRefusal_.clear();
  if (!refusal.empty() && refusal != toldRefusal_) {
    toldRefusal_ = refusal;
    errors_(refusal);
  }
  if (checked.verdict != Verdict::granted || context->invalidated) return answer(std::nullopt);
  presence_ = context;
  presenceAt_ = presenceParts_.timeline->wall();
  readKey([this, context](std::optional<SecretText> key) {
    if (!key && presence_ == context) {
      // A fresh confirmation that found nothing is not kept.
      presence_->invalidated = true;
      presence_.reset();
    }
    answer(std::move(key));
  });
}

void Keys::answer(std::optional<SecretText> key) {
  KeyRead read = std::move(reads_.front());
  reads_.pop_front();
  reading_ = false;
  // The answer may have let the store go.
  auto next = weakly(alive_, [this] { nextRead(); });
  if (read.done) read.done(std::move(key));
  next();
}
