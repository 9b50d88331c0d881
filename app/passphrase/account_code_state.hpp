#pragma once
// The state behind the account panel: which account is shown, whether its
// link is being asked for, has arrived, or was refused. Plain state; the
// AccountCodeBody widget draws it.
//
// An answer that arrives after the user has chosen another account is
// dropped, so an earlier request never overwrites a later choice. Requests
// are never cancelled.

#include "core/secret.hpp"
#include "observers/lifetime.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AccountCodeState {
 public:
  // Asks for the account link of an id; the answer (none when the key
  // could not be had) comes later on the same thread, exactly once, or
  // never when the asker went away.
  using Link = std::function<void(const std::string& id, std::function<void(std::optional<std::string>)> answer)>;

  // Reads an account's key; none when it cannot be had.
  using KeyRead = std::function<void(const std::string& id, std::function<void(std::optional<SecretText>)> done)>;
  // The link operation over a key read: a key becomes its account link;
  // no key, or one the library refuses, gives none.
  static Link overKeys(KeyRead read);

  enum class Shows { idle, reading, drawn, refused };

  // `changed` runs after every change of what the panel shows; `eased` is
  // true when the change came with an answer (drawn in an ease-out).
  AccountCodeState(std::vector<std::string> accounts, Link link, std::function<void(bool eased)> changed = {});
  AccountCodeState(const AccountCodeState&) = delete;
  AccountCodeState& operator=(const AccountCodeState&) = delete;

  // The panel came on screen: the first account is picked unless one is
  // chosen already.
  void appear();
  // Starts showing an account: reading at once, the code when it comes.
  void pick(const std::string& id);
  // "Try again": asks again for the chosen account.
  void retry();

  const std::vector<std::string>& accounts() const { return ids; }
  // Tiles show for two or more accounts.
  bool tiles() const { return ids.size() >= 2; }
  const std::optional<std::string>& chosen() const { return chosenId; }
  const std::optional<std::string>& drawn() const { return link_; }
  bool refused() const { return refusal; }
  bool reading() const { return asking; }
  Shows shows() const;
  // Links drawn so far, so a view can make a fresh copy card for each.
  std::size_t draws() const { return drawCount; }

 private:
  void answered(const std::string& id, std::optional<std::string> answer);

  std::vector<std::string> ids;
  Link link;
  std::function<void(bool)> changed;
  std::optional<std::string> chosenId;
  std::optional<std::string> link_;
  bool refusal = false;
  bool asking = false;
  std::size_t drawCount = 0;
  // Answers hold this weakly: one that outlives the panel does nothing.
  Lifetime alive;
};
