// bramblecot-keys: the account store seen from outside the app, through the
// same store and secret service the app uses. For tests that look at what
// the app kept, and for the demo's account. Not shipped.
//
//   bramblecot-keys keep [PHRASE|LINK]   keeps the account; without an
//                                        argument, reads one line from
//                                        standard input (out of the process
//                                        list); prints the id
//   bramblecot-keys keep --fresh         keeps a new account of fresh words
//                                        (the demo's); prints the id
//   bramblecot-keys list                 prints the held ids, one a line
//   bramblecot-keys forget ID            forgets the account
//   bramblecot-keys share ID FILE        prints the import link of the config
//                                        in FILE, sealed for the account (an
//                                        id is written into the link's text
//                                        when the file has none)

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "account/ident.hpp"
#include "account/keys.hpp"
#include "account/secret_service_store.hpp"
#include "account/store_worker.hpp"
#include "core/account.hpp"
#include "link/link.hpp"

namespace {

constexpr const char* usage =
    "usage: bramblecot-keys keep [PHRASE|LINK|--fresh]\n"
    "       bramblecot-keys list\n"
    "       bramblecot-keys forget ID\n"
    "       bramblecot-keys share ID FILE\n";

// The store's answers, run on this (the main) thread when waited for.
class Mailbox {
 public:
  seams::Executor executor() {
    return [this](seams::Job job) {
      {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
      }
      ready_.notify_one();
    };
  }
  // Runs answers as they arrive until `done` holds.
  void runUntil(const std::function<bool()>& done) {
    while (!done()) {
      seams::Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<seams::Job> jobs_;
};

std::optional<account::Account> accountOf(std::string_view text) {
  if (auto key = account::key_from(text)) {
    auto id = account::id_from(key->bytes);
    if (!id) return std::nullopt;
    return account::Account{std::move(*id), *key};
  }
  auto link = account::as_local_scheme(text);
  if (!link) return std::nullopt;
  return account::account_from_link(link->view());
}

int keep(std::optional<std::string_view> given) {
  SecretText line(account::linkLength + account::longestPhrase + 2);
  if (given == "--fresh") {
    auto phrase = account::mint_phrase();
    if (!phrase) {
      std::cerr << "bramblecot-keys: no fresh entropy for a new account\n";
      return 1;
    }
    line = std::move(*phrase);
    given.reset();
  } else if (!given) {
    // Read a character at a time into the wiped holder, so no copy of the
    // phrase is left in a stream buffer of ours.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n' && line.text().size() + 1 < line.text().capacity())
      line.text().push_back(static_cast<char>(c));
  }
  auto account = accountOf(given ? *given : line.view());
  if (!account) {
    std::cerr << "bramblecot-keys: that is neither twelve account words nor an account link\n";
    return 2;
  }
  Mailbox mailbox;
  Keys keys(nullptr, std::make_unique<SecretServiceStore>(), mailbox.executor(), Link::standardError);
  std::optional<KeychainStatus> status;
  keys.keepAccount(account->id, account->key.bytes, [&](KeychainStatus answer) { status = answer; });
  mailbox.runUntil([&] { return status.has_value(); });
  if (*status != keychain::stored) {
    std::cerr << "bramblecot-keys: would not keep the key (" << *status << ")\n";
    return 1;
  }
  std::cout << account->id << "\n";
  return 0;
}

int list() {
  Mailbox mailbox;
  std::optional<SecretStore::Listing> listing;
  {
    StoreWorker worker(std::make_unique<SecretServiceStore>(), mailbox.executor());
    worker.run<SecretStore::Listing>([](SecretStore& store) { return heldIndex(store); },
                                     [&](SecretStore::Listing answer) { listing = std::move(answer); });
    mailbox.runUntil([&] { return listing.has_value(); });
  }
  if (listing->status != keychain::stored) {
    std::cerr << "bramblecot-keys: could not list the accounts (" << listing->status << ")\n";
    return 1;
  }
  for (const std::string& id : listing->accounts) std::cout << id << "\n";
  return 0;
}

int forget(const std::string& id) {
  Mailbox mailbox;
  Keys keys(nullptr, std::make_unique<SecretServiceStore>(), mailbox.executor(), Link::standardError);
  bool done = false;
  keys.forgetAccount(id, [&] { done = true; });
  mailbox.runUntil([&] { return done; });
  return 0;
}

int share(const std::string& id, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (!in && !in.eof()) {
    std::cerr << "bramblecot-keys: could not read " << path << "\n";
    return 1;
  }
  if (!Ident::read(text)) {
    if (const std::optional<std::string> minted = Ident::mint()) text = Ident::written(text, *minted);
  }
  Mailbox mailbox;
  Keys keys(nullptr, std::make_unique<SecretServiceStore>(), mailbox.executor(), Link::standardError);
  bool answered = false;
  std::optional<SecretText> key;
  keys.accountKey(id, [&](std::optional<SecretText> answer) {
    key = std::move(answer);
    answered = true;
  });
  mailbox.runUntil([&] { return answered; });
  if (!key) {
    std::cerr << "bramblecot-keys: no key is held for " << id << "\n";
    return 1;
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key->view().data()), key->view().size());
  const std::optional<std::string> link = Ident::link(bytes, id, text, "", TunnelConfig::Policy{});
  if (!link) {
    std::cerr << "bramblecot-keys: " << path << " does not make a link (is it a WireGuard config?)\n";
    return 1;
  }
  std::cout << *link << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "keep" && argc <= 3) return keep(argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt);
  if (command == "list" && argc == 2) return list();
  if (command == "forget" && argc == 3) return forget(argv[2]);
  if (command == "share" && argc == 4) return share(argv[2], argv[3]);
  std::cerr << usage;
  return 2;
}
