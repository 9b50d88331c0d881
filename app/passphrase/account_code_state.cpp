/*
 * Holds the chosen id, the arrived link and the asking and refused flags. pick resets them and
 * asks, an answer fills them in, and shows reads one view from them: the link first, then asking,
 * then refusal, else idle.
 */
#include "passphrase/account_code_state.hpp"

#include "account/ident.hpp"
#include "observers/weakly.hpp"

AccountCodeState::AccountCodeState(std::vector<std::string> accounts, Link link, std::function<void(bool)> changed)
    : ids(std::move(accounts)), link(std::move(link)), changed(std::move(changed)) {}

void AccountCodeState::appear() {
  if (chosenId || ids.empty()) return;
  pick(ids.front());
}

void AccountCodeState::pick(const std::string& id) {
  chosenId = id;
  link_.reset();
  refusal = false;
  asking = true;
  // changed(false) runs before the request, so an answer that comes back synchronously still
  // follows the plain change with its eased one.
  if (changed) changed(false);
  if (!link) return;
  link(id, weakly(alive, [this, id](std::optional<std::string> answer) { answered(id, std::move(answer)); }));
}

void AccountCodeState::retry() {
  if (chosenId) pick(*chosenId);
}

void AccountCodeState::answered(const std::string& id, std::optional<std::string> answer) {
  if (chosenId != id) return;
  asking = false;
  refusal = !answer.has_value();
  link_ = std::move(answer);
  // Only an arrived link counts, so a refusal leaves draws unchanged.
  if (link_) ++drawCount;
  if (changed) changed(true);
}

AccountCodeState::Shows AccountCodeState::shows() const {
  if (link_) return Shows::drawn;
  if (asking) return Shows::reading;
  if (refusal) return Shows::refused;
  return Shows::idle;
}

AccountCodeState::Link AccountCodeState::overKeys(KeyRead read) {
  return [read = std::move(read)](const std::string& id, std::function<void(std::optional<std::string>)> answer) {
    read(id, [answer = std::move(answer)](std::optional<SecretText> key) {
      // No key gives none; a key's bytes are handed to AccountLink::from as unsigned bytes.
      if (!key) return answer(std::nullopt);
      const std::string_view bytes = key->view();
      answer(AccountLink::from(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    });
  };
}
